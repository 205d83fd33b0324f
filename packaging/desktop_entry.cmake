# Writes the desktop entry and the program it starts at install time, with the
# absolute paths of the installed ZORIVAN and its default configuration.

# `text` as one argument of a desktop entry's Exec key: quoted, with the
# characters that the quoting and the string rules reserve escaped.
function(pc_desktop_argument text out)
  string(REPLACE "\\" "\\\\\\\\" text "${text}")
  foreach(reserved "\"" "`" "$")
    string(REPLACE "${reserved}" "\\\\${reserved}" text "${text}")
  endforeach()
  string(REPLACE "%" "%%" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# `text` as one word of a POSIX shell command.
function(pc_shell_word text out)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

function(pc_absolute dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Fills the templates `desktop_template` and `open_template` with the install
# places `bin_dir`, `config_dir`, `libexec_dir` and `applications_dir`, in a
# folder of `work_dir` of its own for each install location (so that installs
# to several places never share a file), and installs them.
function(pc_install_desktop_entry work_dir)
  pc_absolute("${bin_dir}" bin)
  pc_absolute("${config_dir}" config)
  pc_absolute("${libexec_dir}" libexec)
  pc_absolute("${applications_dir}" applications)
  string(MD5 place "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
  set(out "${work_dir}/install-${place}")

  pc_shell_word("${bin}/zorivan" ZORIVAN)
  pc_shell_word("${config}" CONFIG)
  configure_file("${open_template}" "${out}/open" @ONLY)
  file(INSTALL DESTINATION "${libexec}" TYPE PROGRAM FILES "${out}/open")

  pc_desktop_argument("${libexec}/open" ZORIVAN_OPEN)
  configure_file("${desktop_template}" "${out}/zorivan.desktop" @ONLY)
  file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${out}/zorivan.desktop")
endfunction()
