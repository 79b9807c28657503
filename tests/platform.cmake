# What the C runtime under the library decides, on every platform it is
# built for: the log's line ends, the error numbers of a failed open.
ploverdane_host_test(platform_host_tests interface/platform_test.cpp)
