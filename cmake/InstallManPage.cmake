# Runs at install time: the man page of tl7r-cli, made by help2man from the --help of the
# tl7r-cli just built, plus the sections in packaging/tl7r-cli.h2m.
# In: TL7R_CLI (the program), TL7R_MAN_WORK (a folder of the build), TL7R_VERSION,
# TL7R_MAN_INCLUDE (the .h2m file), TL7R_MAN_DESTINATION (relative to the install prefix).

find_program(TL7R_HELP2MAN help2man)
if(NOT TL7R_HELP2MAN)
    message(FATAL_ERROR "help2man is missing (scripts/install-deps.sh installs it)")
endif()

execute_process(COMMAND "${TL7R_CLI}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TL7R_CLI} --help failed: ${status}")
endif()
# help2man takes only the first line of a usage for the synopsis: a usage wrapped for the
# terminal is joined back into one line.
string(REGEX REPLACE "^(Usage: [^\n]*)\n +([^ \n-][^\n]*)" "\\1 \\2" help "${help}")

# help2man names the page after the program it runs, so the stand-in bears tl7r-cli's name.
set(stand_in_dir "${TL7R_MAN_WORK}/bin")
file(MAKE_DIRECTORY "${stand_in_dir}")
file(WRITE "${TL7R_MAN_WORK}/help.txt" "${help}")
file(WRITE "${stand_in_dir}/tl7r-cli" "#!/bin/sh\nexec cat '${TL7R_MAN_WORK}/help.txt'\n")
file(CHMOD "${stand_in_dir}/tl7r-cli" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(page "${TL7R_MAN_WORK}/tl7r-cli.1")
execute_process(
    COMMAND "${TL7R_HELP2MAN}" --no-info "--version-string=${TL7R_VERSION}"
            "--name=service commands for a TL-7R processing unit on a serial line"
            "--include=${TL7R_MAN_INCLUDE}" "--output=${page}" "${stand_in_dir}/tl7r-cli"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man could not make the tl7r-cli man page")
endif()
# -n keeps the time stamp out, so the same sources make the same package.
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the tl7r-cli man page")
endif()
file(INSTALL "${page}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${TL7R_MAN_DESTINATION}")
