# Packs SOURCE_DIR into OUTPUT_DIR/NAME.tar.gz, every entry under NAME/ and dated EPOCH, and
# writes its SHA-256 beside it as NAME.tar.gz.sha256. Needs GNU tar (1.28 or later) and gzip.
# Run with cmake -D SOURCE_DIR=... -D NAME=... -D EPOCH=... -D OUTPUT_DIR=... -P.
set(archive "${OUTPUT_DIR}/${NAME}.tar.gz")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
execute_process(
  COMMAND tar --create --format=gnu --sort=name --mtime=@${EPOCH} --owner=0 --group=0 --numeric-owner
          --mode=a+rX,u+w,go-w --anchored --exclude=./.git --exclude=./build --transform=s|^\\.|${NAME}|
          -C "${SOURCE_DIR}" .
  COMMAND gzip -9 -n
  OUTPUT_FILE "${archive}" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${archive}")
  message(FATAL_ERROR "tar or gzip failed (${failed}) packing ${SOURCE_DIR}")
endif()
file(SHA256 "${archive}" sum)
file(WRITE "${archive}.sha256" "${sum}  ${NAME}.tar.gz\n")
message(STATUS "The source release: ${archive}")
