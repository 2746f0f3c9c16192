# Warning flags shared by every target of the project.
add_library(vornek_warnings INTERFACE)
# Hidden overloads and overrides without `override` are errors for clang's -Wall; g++ checks them too, so a tree that
# builds with g++ builds with clang.
target_compile_options(vornek_warnings INTERFACE -Wall -Wextra -Woverloaded-virtual -Wsuggest-override)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 reports out-of-bounds copies inside std::string concatenation at -O2 that cannot happen
    # (its bugs 105329, 105651 and 107138); they appear and vanish with inlining, so they cannot be worked around.
    target_compile_options(vornek_warnings INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
endif()
if(VORNEK_WERROR)
    target_compile_options(vornek_warnings INTERFACE -Werror)
endif()
