# Installs the man pages (run by `cmake --install` and by CPack): the installed folders they name
# are filled in for the prefix of this install, then each page is compressed with gzip when the
# build found it. Set beforehand: TX9_MAN_FOLDER (the pages with the version filled in),
# TX9_MAN_PAGES, TX9_MANDIR, TX9_DATADIR, TX9_DOCDIR (relative to the prefix, or absolute) and
# TX9_GZIP.

function(tx9_full_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

tx9_full_path(TX9_FULL_DATADIR "${TX9_DATADIR}")
tx9_full_path(TX9_FULL_DOCDIR "${TX9_DOCDIR}")
tx9_full_path(TX9_FULL_MANDIR "${TX9_MANDIR}")
set(TX9_MAN_WORK "${TX9_MAN_FOLDER}/installed")
set(TX9_MAN_FILES)
foreach(page IN LISTS TX9_MAN_PAGES)
    set(roff "${TX9_MAN_WORK}/${page}.1")
    configure_file("${TX9_MAN_FOLDER}/${page}.1" "${roff}" @ONLY)
    if(TX9_GZIP)
        execute_process(COMMAND "${TX9_GZIP}" -9 -n -c "${roff}" OUTPUT_FILE "${roff}.gz"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "gzip could not compress the man page ${roff} (status ${status})")
        endif()
        list(APPEND TX9_MAN_FILES "${roff}.gz")
    else()
        list(APPEND TX9_MAN_FILES "${roff}")
    endif()
endforeach()
file(INSTALL DESTINATION "${TX9_FULL_MANDIR}/man1" TYPE FILE FILES ${TX9_MAN_FILES})
