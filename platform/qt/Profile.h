#pragma once

#include <string>
#include <vector>

// The program's settings by section and value name, kept with QSettings under the maker
// "Veltrane" and the product "Corvala". Tests switch QStandardPaths to test mode first, so they
// never touch a user's settings.
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue = std::string());
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
// Binary values (layouts and other blobs the program keeps as they are); empty when absent.
std::vector<unsigned char> GetProfileBinary(const std::string& section, const std::string& entry);
bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::vector<unsigned char>& data);
