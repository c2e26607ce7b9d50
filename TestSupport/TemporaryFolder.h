#pragma once
// A fresh folder under $TMPDIR (default /tmp), removed with everything in it
// when the object goes; write and search permissions are given back first,
// so a test may leave read-only entries behind. Test thread only.
#include <filesystem>
#include <string>

// $TMPDIR when set and not empty, else /tmp.
std::string TemporaryBase();

// Removes the folders of TemporaryFolder objects this process made that are
// still there. A process that ends with _exit (a forked child, a test run in
// a new process) runs no destructors; folders inherited from a parent are
// the parent's and stay.
void RemoveTemporaryFoldersOfThisProcess();

class TemporaryFolder
{
public:
    // The folder is <base>/<prefix>-XXXXXX; IsValid is false when it could not be made.
    explicit TemporaryFolder(const std::string& prefix = "velka-test", const std::string& base = TemporaryBase());
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool IsValid() const { return !m_Path.empty(); }
    const std::filesystem::path& Path() const { return m_Path; }
    // The path of name inside the folder.
    std::string PathOf(const std::string& name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};
