// Emscripten's system calls, replaced where they cost the DOS layer most (a
// --js-library of every WebAssembly program).
//
// File times to the millisecond. Emscripten's own stat calls report whole
// seconds, although its in-memory file system keeps milliseconds and the
// host's, under Node, keeps more. The DOS layer must take a directory stamped
// in whole seconds as possibly hiding a second change for 2.5 s, and reads
// the names of every directory changed in that while once more before each
// use of its listing: after a drop of files in the page, or a copy just
// before a run in Node, that was most of the work of a search. Under Node on
// the host's files (NODERAWFS), fstat asks the host about the descriptor
// itself, as the C library does, rather than about the path it was opened
// by, and the times are read as numbers, not built as dates.
//
// Under Node on the host's files, open asks the host twice (open, then the
// status of what it opened), where emscripten's asks a third time for the
// kind of the path; the status serves the first fstat that follows (the DOS
// layer checks what it opened at once). The flags are converted once for
// each value met.
mergeInto(LibraryManager.library, {
  // A time of `ms` milliseconds into the seconds and nanoseconds at
  // `sec` and `nsec` of `buf`.
  $zvPutTime: function (buf, ms, sec, nsec) {
    var whole = Math.floor(ms / 1000);
    HEAP32[(buf + sec) >> 2] = whole;
    HEAP32[(buf + nsec) >> 2] = Math.min(Math.floor((ms - whole * 1000) * 1e6), 999999999);
  },

  // A status into `buf` (struct stat), as emscripten's own stat fills it.
  $zvPutStat__deps: ['$zvPutTime'],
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
    var numbers = typeof stat.mtimeMs == 'number';
    zvPutTime(buf, numbers ? stat.atimeMs : stat.atime.getTime(),
              {{{ C_STRUCTS.stat.st_atim.tv_sec }}}, {{{ C_STRUCTS.stat.st_atim.tv_nsec }}});
    zvPutTime(buf, numbers ? stat.mtimeMs : stat.mtime.getTime(),
              {{{ C_STRUCTS.stat.st_mtim.tv_sec }}}, {{{ C_STRUCTS.stat.st_mtim.tv_nsec }}});
    zvPutTime(buf, numbers ? stat.ctimeMs : stat.ctime.getTime(),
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
  $zvErrno: function (e) {
    if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
    return -e.errno;
  },

  __syscall_stat64__deps: ['$zvStat', '$zvErrno', '$SYSCALLS'],
  __syscall_stat64: function (path, buf) {
    try {
      return zvStat(FS.stat, SYSCALLS.getStr(path), buf);
    } catch (e) {
      return zvErrno(e);
    }
  },
  __syscall_lstat64__deps: ['$zvStat', '$zvErrno', '$SYSCALLS'],
  __syscall_lstat64: function (path, buf) {
    try {
      return zvStat(FS.lstat, SYSCALLS.getStr(path), buf);
    } catch (e) {
      return zvErrno(e);
    }
  },
  __syscall_fstat64__deps: ['$zvStat', '$zvPutStat', '$zvErrno', '$SYSCALLS'
#if NODERAWFS
    , '$ERRNO_CODES'
#endif
  ],
  __syscall_fstat64: function (fd, buf) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
#if NODERAWFS
      if (stream.nfd !== undefined && !stream.stream_ops) {
        // The status open took is that of the moment: the first fstat
        // after the open (the DOS layer's check of what it opened) has it.
        var stat = stream.opened;
        stream.opened = null;
        if (stat) return zvPutStat(stat, buf);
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
    } catch (e) {
      return zvErrno(e);
    }
  },
  __syscall_fstatat64__deps: ['$zvStat', '$zvErrno', '$SYSCALLS'],
  __syscall_fstatat64: function (dirfd, path, buf, flags) {
    try {
      var at = SYSCALLS.getStr(path);
      var nofollow = flags & {{{ cDefine('AT_SYMLINK_NOFOLLOW') }}};
      var allowEmpty = flags & {{{ cDefine('AT_EMPTY_PATH') }}};
      at = SYSCALLS.calculateAt(dirfd, at, allowEmpty);
      return zvStat(nofollow ? FS.lstat : FS.stat, at, buf);
    } catch (e) {
      return zvErrno(e);
    }
  },
#if NODERAWFS

  $zvNodeFlags: {},
  __syscall_openat__deps: ['$zvErrno', '$SYSCALLS', '$FS', '$NODEFS', '$NODERAWFS', '$ERRNO_CODES',
                           '$zvNodeFlags'],
  __syscall_openat: function (dirfd, path, flags, varargs) {
    try {
      SYSCALLS.varargs = varargs;
      var name = SYSCALLS.getStr(path);
      var dir = dirfd === {{{ cDefine('AT_FDCWD') }}} ? null : FS.getStream(dirfd);
      // A single name in a directory opened before (each open of the DOS
      // layer) is joined to the directory's path as it is: the host resolves
      // it as it would the normalised path, which costs more to build than
      // the open itself.
      var at = dir && dir.path && name && name.indexOf('/') < 0 && name !== '.' && name !== '..'
               ? (dir.path.endsWith('/') ? dir.path : dir.path + '/') + name
               : SYSCALLS.calculateAt(dirfd, name);
      var mode = varargs ? SYSCALLS.get() : 0;
      var nodeFlags = zvNodeFlags[flags];
      if (nodeFlags === undefined) {
        // Emscripten's conversion leaves O_NONBLOCK out, and opening a FIFO
        // for reading then waits for a writer: the DOS layer opens without
        // blocking so that a FIFO named like a picture is refused, not waited
        // on.
        nodeFlags = NODEFS.flagsForNode(flags);
        if (flags & {{{ cDefine('O_NONBLOCK') }}}) nodeFlags |= fs.constants.O_NONBLOCK;
        zvNodeFlags[flags] = nodeFlags;
      }
      // Emscripten cuts each component of the path to 255 bytes.
      var host = at.length <= 255 ? at
                 : at.split('/').map(function (s) { return s.substr(0, 255); }).join('/');
      var nfd, st;
      try {
        nfd = fs.openSync(host, nodeFlags, mode);
        st = fs.fstatSync(nfd);
      } catch (e) {
        if (nfd !== undefined) fs.closeSync(nfd);
        if (e.code) throw new FS.ErrnoError(ERRNO_CODES[e.code]);
        throw e;
      }
      if ((flags & {{{ cDefine('O_DIRECTORY') }}}) && !st.isDirectory()) {
        fs.closeSync(nfd);
        throw new FS.ErrnoError({{{ cDefine('ENOTDIR') }}});
      }
      var fd = FS.nextfd(nfd);
      FS.streams[fd] = {
        fd: fd, nfd: nfd, position: 0, path: at, flags: flags, seekable: true, opened: st,
        node: { id: st.ino, mode: st.mode, node_ops: NODERAWFS, path: at },
      };
      return fd;
    } catch (e) {
      return zvErrno(e);
    }
  },
#endif
});
