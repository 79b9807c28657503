# A BUP that is not as long as its IFO is laid out at the IFO's size.
# file: src/files/identification.cpp
# tests: ^reallocation_pass_tests\.|^files_
/ERR_BUP_SIZE_MISMATCH/s/!= ifoSectors)/!= ifoSectors \&\& false)/
