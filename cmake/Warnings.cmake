# Warning flags shared by every target of the project.
add_library(vornek_warnings INTERFACE)
target_compile_options(vornek_warnings INTERFACE -Wall -Wextra)
if(VORNEK_WERROR)
    target_compile_options(vornek_warnings INTERFACE -Werror)
endif()
