# Read by ctest after a test program's discovered tests (see tests/CMakeLists.txt), with vornek_tests,
# vornek_subsystem and vornek_test_environment set: labels and time limits by the suite's name, and the environment
# every test gets (the software Vulkan driver; tests that load it get vornek_gpu_test_environment). The name is held
# to what the test does: each test is told its kind, and one that opens a Vulkan instance as a plain test, or shows
# a window as a plain or GPU test, fails (tests/support/DeviceUse.cpp).
set(display_tests "")
set(gpu_tests "")
set(slow_tests "")
set(other_tests "")
foreach(test IN LISTS vornek_tests)
    if(test MATCHES "Display\\.")
        list(APPEND display_tests "${test}")
    elseif(test MATCHES "Gpu\\.")
        list(APPEND gpu_tests "${test}")
    elseif(test MATCHES "Slow\\.")
        list(APPEND slow_tests "${test}")
    else()
        list(APPEND other_tests "${test}")
    endif()
endforeach()

function(vornek_set_test_properties tests labels timeout environment)
    if(tests)
        set_tests_properties(${tests} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}" TIMEOUT ${timeout})
    endif()
endfunction()
# Each test is told its kind (tests/support/DeviceUse.cpp fails one that opens more than its kind allows).
vornek_set_test_properties("${display_tests}" "${vornek_subsystem};display;gpu" 300
                           "${vornek_gpu_test_environment};VORNEK_TEST_KIND=display")
# Display tests read back screen pixels that another test's window could cover: they take the X server in turn.
if(display_tests)
    set_tests_properties(${display_tests} PROPERTIES RESOURCE_LOCK xserver)
endif()
# Tests that move the server's pointer and type on its keyboard run alone: any window another test maps can take
# their clicks and keys.
set(input_tests "${vornek_tests}")
list(FILTER input_tests INCLUDE REGEX "^(ComboBoxPopupDisplay|RealWindowDisplay)\\.")
if(input_tests)
    set_tests_properties(${input_tests} PROPERTIES RUN_SERIAL TRUE)
endif()
# The system clipboard is one for every program on the X server: tests that use it take the server in turn too.
set(clipboard_tests "${vornek_tests}")
list(FILTER clipboard_tests INCLUDE REGEX "Clipboard")
if(clipboard_tests)
    set_tests_properties(${clipboard_tests} PROPERTIES RESOURCE_LOCK xserver)
endif()
vornek_set_test_properties("${gpu_tests}" "${vornek_subsystem};gpu" 300 "${vornek_gpu_test_environment};VORNEK_TEST_KIND=gpu")
vornek_set_test_properties("${slow_tests}" "${vornek_subsystem};slow" 600 "${vornek_test_environment};VORNEK_TEST_KIND=plain")
vornek_set_test_properties("${other_tests}" "${vornek_subsystem}" 120 "${vornek_test_environment};VORNEK_TEST_KIND=plain")
