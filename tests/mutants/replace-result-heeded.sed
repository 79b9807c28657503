# The library takes a failing answer of ReplaceWithFile as a failed run and removes the copy the host was given.
# file: src/files/disc_file.cpp
# tests: ^robustness_host_tests\.
s/if (success \&\& tempStream_ != nullptr) source_->ReplaceWithFile(tempFileName_.c_str());/if (success \&\& tempStream_ != nullptr \&\& source_->ReplaceWithFile(tempFileName_.c_str()) != 0) success = false;/
