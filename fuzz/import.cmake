# The SVG importer on any bytes. Seeds: fuzz/import/seeds (a leading byte
# chooses the options).
bladerun_fuzzer(fuzz_import SOURCES import/fuzz_import.cpp LIBS import plot_text records)
