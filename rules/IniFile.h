// A small INI reader and writer for the rules library's own files (the deck replay file), with
// the profile semantics the table expects: sections and keys match without regard to case, a
// missing key gives the default, integers are read like atoi, and a write replaces the key's
// line or appends it. The rules library reaches files only through ProfileFile, so a host or a
// test may give it any store.
#pragma once

#include <string>
#include <vector>

namespace rules {

class ProfileFile {
public:
    virtual ~ProfileFile() = default;
    virtual int GetInt(const std::string& section, const std::string& key, int def) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& def, std::size_t maxLength) = 0;
    virtual bool WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
};

class IniFile : public ProfileFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    int GetInt(const std::string& section, const std::string& key, int def) override;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def, std::size_t maxLength) override;
    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    const std::string& path() const { return path_; }

private:
    std::vector<std::string> ReadLines() const;
    // Index of the key's line within the section, or -1; sectionEnd gets the line after the
    // section's last line (-1 when the section is missing).
    static int Find(const std::vector<std::string>& lines, const std::string& section,
                    const std::string& key, int* sectionEnd);
    std::string path_;
};

}  // namespace rules
