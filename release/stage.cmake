# Run by CPack once it has installed the files to pack in its work folder, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): folders and programs get 0755, other files 0644, whatever the
# umask made them.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
