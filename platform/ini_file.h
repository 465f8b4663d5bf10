// An ini file in the Windows profile form: [Section] lines and Name=Value lines, names
// compared without regard to case. Every read sees the file as it is on disk (another
// instance may have changed it); every write rewrites the whole file through a new file
// beside it that replaces the old one only when complete. Numbers are written with "."
// whatever the locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return fFileName; }

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
    // Decimal, or hexadecimal with "$" or "0x"; the default for anything else.
    int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
    // Any integer other than 0 is true.
    bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
    // "." (or, from files of a decimal-comma system, ",") as the decimal separator.
    double ReadFloat(const std::string& section, const std::string& ident, double def) const;

    // Writes throw EInOutError when the file cannot be written; the old file then stays.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);  // "1" / "0"
    // The shortest text that reads back as the same double.
    void WriteFloat(const std::string& section, const std::string& ident, double value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& ident) const;
    // The names of a section, in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSections() const;
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& ident);
    // Writes are immediate; kept for callers that flush.
    void UpdateFile() {}

private:
    std::string fFileName;
};
