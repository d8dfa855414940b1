# Every target of ours builds with warnings as errors.
function(tl7r_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wnon-virtual-dtor -Werror)
endfunction()

# GCC 12 reports -Wrestrict and -Wnonnull false positives inside libstdc++'s string
# code at -O3 (GCC bug 105329); -O2 keeps warnings as errors meaningful.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
endif()
