# Read by ctest after a test program's discovered tests (see tests/CMakeLists.txt), with vornek_tests,
# vornek_subsystem and vornek_test_environment set: labels and time limits by the suite's name, and the environment
# every test gets (the software Vulkan driver).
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

function(vornek_set_test_properties tests labels timeout)
    if(tests)
        set_tests_properties(${tests} PROPERTIES
            LABELS "${labels}" ENVIRONMENT "${vornek_test_environment}" TIMEOUT ${timeout})
    endif()
endfunction()
vornek_set_test_properties("${display_tests}" "${vornek_subsystem};display;gpu" 300)
# Display tests read back screen pixels that another test's window could cover: they take the X server in turn.
if(display_tests)
    set_tests_properties(${display_tests} PROPERTIES RESOURCE_LOCK xserver)
endif()
vornek_set_test_properties("${gpu_tests}" "${vornek_subsystem};gpu" 300)
vornek_set_test_properties("${slow_tests}" "${vornek_subsystem};slow" 600)
vornek_set_test_properties("${other_tests}" "${vornek_subsystem}" 120)
