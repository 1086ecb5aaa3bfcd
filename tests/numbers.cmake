# Number texts for devices and the locale-free readers.
bladerun_test(numbers_test SOURCES numbers_test.cpp LIBS numbers)
