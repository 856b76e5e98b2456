# Native build of the portable core: GoogleTest from Debian, sanitizers on.
option(QDX_SANITIZE "Build with AddressSanitizer and UBSan" ON)
if(QDX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra -Werror=return-type)
find_package(GTest REQUIRED)
include(GoogleTest)
