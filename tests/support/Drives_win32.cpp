// Test drives under Wine: the drive letters that scripts/test-windows prepared.
//
// The script links each letter to a folder below one base folder and gives it its kind through
// Wine's drive registry key; the table that TUMBLELOAD_WINE_DRIVES names lists them:
//
//   folders Z:\...\drives         the base folder; drive-E below it is the root of E:
//   drive E E 1 ready             test letter, real letter, kind, ready or absent
//
// A test letter is its real letter, except C: (Wine's own system drive), which stands for
// another one. The fixture's services are the real Win32 services seen through a wrapper that
// renames the letters, shows the test's drives only, and gives a drive the free space that the
// test asked for: Wine reports the host disk's free space and has no way to fake it.
#include "Drives.h"
#include "base/Text.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tl::test {

namespace fs = std::filesystem;

namespace {

struct PreparedDrive {
    char real = 0;
    int kind = 0;
    bool ready = false;
};

struct PreparedTable {
    fs::path folders;
    std::map<char, PreparedDrive> drives; // by test letter
};

const PreparedTable& prepared() {
    static const PreparedTable table = [] {
        const char* file = std::getenv("TUMBLELOAD_WINE_DRIVES");
        if (!file || !*file)
            throw std::runtime_error("TUMBLELOAD_WINE_DRIVES is not set: run the tests through "
                                     "scripts/test-windows, which prepares the drive letters");
        std::ifstream in(file);
        if (!in)
            throw std::runtime_error(std::string("cannot read the drive table ") + file);
        PreparedTable t;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string what;
            words >> what;
            if (what == "folders") {
                std::string rest;
                std::getline(words >> std::ws, rest);
                t.folders = fs::u8path(rest);
            } else if (what == "drive") {
                char letter = 0;
                PreparedDrive d;
                std::string state;
                words >> letter >> d.real >> d.kind >> state;
                d.ready = state == "ready";
                if (!words || (state != "ready" && state != "absent"))
                    throw std::runtime_error("malformed drive table line: " + line);
                t.drives[letter] = d;
            }
        }
        if (t.folders.empty())
            throw std::runtime_error(std::string("no folders line in ") + file);
        return t;
    }();
    return table;
}

char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool hasDrive(const std::u16string& path) {
    return path.size() >= 2 && path[1] == u':' &&
           ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

Error noSuchDrive(const std::u16string& path) {
    return Error{std::make_error_code(std::errc::no_such_device),
                 path + u": there is no such drive"};
}

// The real services under the test's letters.
class TestLetterServices final : public Services {
public:
    struct Letter {
        char16_t real;
        std::optional<int64_t> freeBytes;
    };

    TestLetterServices(std::unique_ptr<Services> inner, std::map<char16_t, Letter> letters)
        : m_inner(std::move(inner)), m_letters(std::move(letters)) {
        for (const auto& [test, letter] : m_letters)
            m_tests[letter.real] = test;
    }

    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override {
        auto path = real(folder);
        if (!path)
            return noSuchDrive(folder);
        return errorsBack(m_inner->ListFolder(*path, includeFolders));
    }
    bool EntryExists(const std::u16string& path, bool foldersCount) override {
        auto p = real(path);
        return p && m_inner->EntryExists(*p, foldersCount);
    }
    bool IsFolder(const std::u16string& path) override {
        auto p = real(path);
        return p && m_inner->IsFolder(*p);
    }
    Result<FolderId> FolderIdentity(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->FolderIdentity(*p));
    }
    Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->FolderAncestry(*p));
    }
    Result<std::u16string> VolumeIdentity(char16_t letter) override {
        auto found = m_letters.find(upper(letter));
        if (found == m_letters.end())
            return noSuchDrive(std::u16string{letter, u':'});
        return errorsBack(m_inner->VolumeIdentity(found->second.real));
    }
    Result<FileId> FileIdentity(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->FileIdentity(*p));
    }
    Result<int64_t> FileLength(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->FileLength(*p));
    }
    Result<int64_t> ModificationTime(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->ModificationTime(*p));
    }
    Status DeleteFile(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->DeleteFile(*p));
    }
    Status MakeFolder(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->MakeFolder(*p));
    }
    Result<bool> RemoveEmptyFolder(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->RemoveEmptyFolder(*p));
    }
    std::u16string AppFolder() override { return back(m_inner->AppFolder()); }
    Status OpenExplorer() override { return m_inner->OpenExplorer(); }

    bool DriveExists(char16_t letter) override {
        auto found = m_letters.find(upper(letter));
        return found != m_letters.end() && m_inner->DriveExists(found->second.real);
    }
    bool IsReady(char16_t letter) override {
        auto found = m_letters.find(upper(letter));
        return found != m_letters.end() && m_inner->IsReady(found->second.real);
    }
    int16_t DriveType(char16_t letter) override {
        auto found = m_letters.find(upper(letter));
        return found == m_letters.end() ? 0 : m_inner->DriveType(found->second.real);
    }
    bool NamesIgnoreCase(const std::u16string& folder) override {
        auto p = real(folder);
        return p && m_inner->NamesIgnoreCase(*p);
    }
    Result<int64_t> FreeSpace(char16_t letter) override {
        const std::u16string root{letter, u':', u'\\'};
        auto found = m_letters.find(upper(letter));
        if (found == m_letters.end())
            return noSuchDrive(root);
        auto free = errorsBack(m_inner->FreeSpace(found->second.real));
        if (free && found->second.freeBytes)
            return *found->second.freeBytes;
        return free;
    }

    Result<uint16_t> Attributes(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->Attributes(*p));
    }
    Result<EntryKind> EntryKindOf(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->EntryKindOf(*p));
    }
    Status SetAttributes(const std::u16string& path, uint16_t attributes) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->SetAttributes(*p, attributes));
    }
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        auto from = real(source);
        if (!from)
            return noSuchDrive(source);
        auto to = real(destFolder);
        if (!to)
            return noSuchDrive(destFolder);
        return errorsBack(m_inner->CopyFileWith(*from, *to, rules));
    }
    Status FlushFiles(const std::vector<std::u16string>& paths) override {
        std::vector<std::u16string> reals;
        for (const std::u16string& path : paths) {
            auto p = real(path);
            if (!p)
                return noSuchDrive(path);
            reals.push_back(*p);
        }
        return errorsBack(m_inner->FlushFiles(reals));
    }
    Status RemoveTemporaryFiles(const std::u16string& folder) override {
        auto p = real(folder);
        if (!p)
            return noSuchDrive(folder);
        return errorsBack(m_inner->RemoveTemporaryFiles(*p));
    }
    Result<std::u16string> ShortcutTarget(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        auto target = errorsBack(m_inner->ShortcutTarget(*p));
        if (!target)
            return target;
        return back(target.value());
    }
    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->ReadWholeFile(*p));
    }
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->WriteFileAtomic(*p, bytes));
    }
    std::optional<std::u16string> FromNativePath(const std::string& native) override {
        auto path = m_inner->FromNativePath(native);
        if (path)
            return back(*path);
        return path;
    }
    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return noSuchDrive(path);
        return errorsBack(m_inner->LockInstance(*p));
    }
    std::optional<std::u16string> NativePathText(const std::u16string& path) override {
        auto p = real(path);
        if (!p)
            return std::nullopt;
        return m_inner->NativePathText(*p);
    }

private:
    // The real path of a test path; nothing when its drive is not one of the test's. A path
    // without a drive goes on unchanged, for the real services to refuse.
    std::optional<std::u16string> real(const std::u16string& path) const {
        if (!hasDrive(path))
            return path;
        auto found = m_letters.find(upper(path[0]));
        if (found == m_letters.end())
            return std::nullopt;
        std::u16string mapped = path;
        mapped[0] = found->second.real;
        return mapped;
    }
    // A real path, or a message that begins with one, under the test's letter.
    std::u16string back(std::u16string text) const {
        if (hasDrive(text)) {
            auto found = m_tests.find(upper(text[0]));
            if (found != m_tests.end())
                text[0] = found->second;
        }
        return text;
    }
    template <class T> Result<T> errorsBack(Result<T> result) const {
        if (result)
            return result;
        return Error{result.error().code, back(result.error().message)};
    }
    Status errorsBack(Status status) const {
        if (status)
            return status;
        return Error{status.error().code, back(status.error().message)};
    }

    std::unique_ptr<Services> m_inner;
    std::map<char16_t, Letter> m_letters; // by test letter
    std::map<char16_t, char16_t> m_tests; // test letter by real letter
};

// The roots of the ready drives stay from one test to the next: Wine finds a file's drive
// letter (and so its volume serial) by the identity of each drive's root, which it reads again
// only once a second, so a root made afresh would pass for another drive for up to a second.
std::vector<std::string> keptRoots() {
    std::vector<std::string> roots;
    for (const auto& [letter, drive] : prepared().drives)
        if (drive.ready)
            roots.push_back(std::string("drive-") + letter);
    return roots;
}

} // namespace

Drives::Drives(std::vector<TestDrive> drives)
    : m_temp(prepared().folders, keptRoots()), m_drives(std::move(drives)) {
    // Every test shares these folders: what one left behind would show up in the next.
    for (const auto& entry : fs::directory_iterator(m_temp.path()))
        if (!entry.is_directory() || !fs::is_empty(entry.path()))
            throw std::runtime_error("the test drives' folder could not be emptied: " +
                                     entry.path().string());
    write();
}

Drives::~Drives() {
    m_services.reset();
}

fs::path Drives::root(char letter) const {
    return m_temp.path() / (std::string("drive-") + letter);
}

fs::path Drives::dropRoot(char letter) const {
    const auto found = prepared().drives.find(letter);
    if (found == prepared().drives.end())
        throw std::runtime_error(std::string("scripts/test-windows prepares no drive ") + letter);
    return fs::path(std::string{found->second.real, ':', '\\'});
}

void Drives::rewrite(std::vector<TestDrive> drives) {
    m_drives = std::move(drives);
    write();
}

void Drives::write() {
    std::map<char16_t, TestLetterServices::Letter> letters;
    for (const TestDrive& d : m_drives) {
        const auto found = prepared().drives.find(d.letter);
        if (found == prepared().drives.end() || found->second.kind != d.kind ||
            found->second.ready != d.ready)
            throw std::runtime_error(std::string("scripts/test-windows prepares no drive ") +
                                     d.letter + ": of kind " + std::to_string(d.kind) +
                                     (d.ready ? ", ready" : ", absent"));
        fs::create_directories(root(d.letter));
        TestLetterServices::Letter letter{static_cast<char16_t>(found->second.real), std::nullopt};
        if (d.freeBytes != "-")
            letter.freeBytes = std::stoll(d.freeBytes);
        letters[static_cast<char16_t>(d.letter)] = letter;
    }
    auto created = CreatePlatformServices();
    if (!created)
        throw std::runtime_error("no platform services: " + Utf16ToUtf8(created.error().message));
    m_services =
        std::make_unique<TestLetterServices>(std::move(created.value()), std::move(letters));
}

} // namespace tl::test
