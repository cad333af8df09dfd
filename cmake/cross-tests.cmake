# Test discovery in the Windows cross builds runs each test program under
# Wine, whose start can take seconds while its server comes up.
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} ${ARGN} DISCOVERY_TIMEOUT 120)
endfunction()
