// File times to the millisecond (a --js-library of every WebAssembly
// program). Emscripten's own stat calls report whole seconds, although its
// in-memory file system keeps milliseconds and the host's, under Node, keeps
// more. The DOS layer must take a directory stamped in whole seconds as
// possibly hiding a second change for 2.5 s, and reads the names of every
// directory changed in that while once more before each use of its listing:
// after a drop of files in the page, or a copy just before a run in Node,
// that was most of the work of a search.
//
// These are emscripten's calls with the fraction of the second kept. Under
// Node on the host's files (NODERAWFS), fstat asks the host about the
// descriptor itself, as the C library does, rather than about the path it
// was opened by, and the times are read as numbers, not built as dates.
mergeInto(LibraryManager.library, {
  // A status into `buf` (struct stat), as emscripten's own stat fills it.
  $zvPutStat: function (stat, buf) {
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_dev, 'stat.dev', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.__st_dev_padding, '0', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.__st_ino_truncated, 'stat.ino', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_mode, 'stat.mode', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_nlink, 'stat.nlink', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_uid, 'stat.uid', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_gid, 'stat.gid', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_rdev, 'stat.rdev', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.__st_rdev_padding, '0', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_size, 'stat.size', 'i64') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_blksize, '4096', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_blocks, 'stat.blocks', 'i32') }}};
    // Node's status has the times as numbers too; the in-memory file
    // system's only as dates.
    var put = function (ms, sec, nsec) {
      var whole = Math.floor(ms / 1000);
      HEAP32[(buf + sec) >> 2] = whole;
      HEAP32[(buf + nsec) >> 2] = Math.round((ms - whole * 1000) * 1e6);
    };
    var numbers = typeof stat.mtimeMs == 'number';
    put(numbers ? stat.atimeMs : stat.atime.getTime(),
        {{{ C_STRUCTS.stat.st_atim.tv_sec }}}, {{{ C_STRUCTS.stat.st_atim.tv_nsec }}});
    put(numbers ? stat.mtimeMs : stat.mtime.getTime(),
        {{{ C_STRUCTS.stat.st_mtim.tv_sec }}}, {{{ C_STRUCTS.stat.st_mtim.tv_nsec }}});
    put(numbers ? stat.ctimeMs : stat.ctime.getTime(),
        {{{ C_STRUCTS.stat.st_ctim.tv_sec }}}, {{{ C_STRUCTS.stat.st_ctim.tv_nsec }}});
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_ino, 'stat.ino', 'i64') }}};
    return 0;
  },

  // The status of `path` by `func` (FS.stat or FS.lstat), with emscripten's
  // own answer to a path through something that is not a directory.
  $zvStat__deps: ['$zvPutStat', '$FS', '$PATH'],
  $zvStat: function (func, path, buf) {
    var stat;
    try {
      stat = func(path);
    } catch (e) {
      if (e && e.node && PATH.normalize(path) !== PATH.normalize(FS.getPath(e.node))) {
        return -{{{ cDefine('ENOTDIR') }}};
      }
      throw e;
    }
    return zvPutStat(stat, buf);
  },

  // As emscripten wraps its own calls: a file-system error is the call's
  // negative errno, anything else is thrown on.
  $zvCall: function (call) {
    try {
      return call();
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },

  __syscall_stat64__deps: ['$zvStat', '$zvCall', '$SYSCALLS'],
  __syscall_stat64: function (path, buf) {
    return zvCall(function () { return zvStat(FS.stat, SYSCALLS.getStr(path), buf); });
  },
  __syscall_lstat64__deps: ['$zvStat', '$zvCall', '$SYSCALLS'],
  __syscall_lstat64: function (path, buf) {
    return zvCall(function () { return zvStat(FS.lstat, SYSCALLS.getStr(path), buf); });
  },
  __syscall_fstat64__deps: ['$zvStat', '$zvPutStat', '$zvCall', '$SYSCALLS'
#if NODERAWFS
    , '$ERRNO_CODES'
#endif
  ],
  __syscall_fstat64: function (fd, buf) {
    return zvCall(function () {
      var stream = SYSCALLS.getStreamFromFD(fd);
#if NODERAWFS
      if (stream.nfd !== undefined && !stream.stream_ops) {
        var stat;
        try {
          stat = fs.fstatSync(stream.nfd);
        } catch (e) {
          if (e.code) throw new FS.ErrnoError(ERRNO_CODES[e.code]);
          throw e;
        }
        return zvPutStat(stat, buf);
      }
#endif
      return zvStat(FS.stat, stream.path, buf);
    });
  },
  __syscall_fstatat64__deps: ['$zvStat', '$zvCall', '$SYSCALLS'],
  __syscall_fstatat64: function (dirfd, path, buf, flags) {
    return zvCall(function () {
      var at = SYSCALLS.getStr(path);
      var nofollow = flags & {{{ cDefine('AT_SYMLINK_NOFOLLOW') }}};
      var allowEmpty = flags & {{{ cDefine('AT_EMPTY_PATH') }}};
      at = SYSCALLS.calculateAt(dirfd, at, allowEmpty);
      return zvStat(nofollow ? FS.lstat : FS.stat, at, buf);
    });
  },
});
