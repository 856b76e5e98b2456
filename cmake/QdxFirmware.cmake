# The firmware image the program carries: QUILLODEX_FIRMWARE names the file, which
# must be exactly 8192 bytes. Sets QDX_FIRMWARE_RC to a resource script that embeds
# it as type "QDX", name "U", language neutral.
set(QUILLODEX_FIRMWARE ${CMAKE_SOURCE_DIR}/firmware/default-image.bin
    CACHE FILEPATH "Firmware image (8192 bytes) embedded in the program")

if(NOT EXISTS "${QUILLODEX_FIRMWARE}")
    message(FATAL_ERROR "Firmware image not found: ${QUILLODEX_FIRMWARE}")
endif()
file(SIZE "${QUILLODEX_FIRMWARE}" _qdx_fw_size)
if(NOT _qdx_fw_size EQUAL 8192)
    message(FATAL_ERROR "Firmware image ${QUILLODEX_FIRMWARE} is ${_qdx_fw_size} bytes; "
                        "it must be exactly 8192 bytes (16 pages of 512).")
endif()
# Re-run the check when the file changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUILLODEX_FIRMWARE}")

# The resource compiler does not report the files a script pulls in, so the image's
# hash goes into the script: new bytes rewrite it, and whatever compiles it rebuilds.
file(SHA256 "${QUILLODEX_FIRMWARE}" _qdx_fw_hash)
set(QDX_FIRMWARE_RC ${CMAKE_BINARY_DIR}/firmware.rc)
file(CONFIGURE OUTPUT ${QDX_FIRMWARE_RC} CONTENT
     "// image SHA-256 ${_qdx_fw_hash}\nLANGUAGE 0, 0\nU QDX \"${QUILLODEX_FIRMWARE}\"\n")
