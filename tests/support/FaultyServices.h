// Services that fail chosen calls or run a hook around them, for fault-injection tests: a disk
// that fills up at the Nth copy, a folder that refuses to be listed, a file that vanishes just
// before it is used.
#pragma once

#include "ForwardingServices.h"
#include "base/Text.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tl::test {

enum class Operation {
    ListFolder,
    FileLength,
    Attributes,
    SetAttributes,
    DeleteFile,
    CopyFile,
    WriteFile,
    FreeSpace,
    FileIdentity,
    FlushFiles,
    RemoveTemporaryFiles,
    ModificationTime,
    EntryKindOf,
};

class FaultyServices : public ForwardingServices {
public:
    using ForwardingServices::ForwardingServices;

    // From the nth call of `op` on (counted from 1) whose path holds `pathPart`, every such
    // call fails with `code` and never reaches the real services, as a full disk or a folder
    // that refuses access does. The message names the path, as the platform's do.
    void failFrom(Operation op, int nth, std::errc code, std::u16string pathPart = {}) {
        m_faults.push_back({op, nth, std::move(pathPart), 0, code, {}, false});
    }
    // Runs `hook` once, just before or just after the nth call of `op` whose path holds
    // `pathPart`.
    void before(Operation op, int nth, std::function<void()> hook, std::u16string pathPart = {}) {
        m_faults.push_back({op, nth, std::move(pathPart), 0, {}, std::move(hook), true});
    }
    void after(Operation op, int nth, std::function<void()> hook, std::u16string pathPart = {}) {
        m_faults.push_back({op, nth, std::move(pathPart), 0, {}, std::move(hook), false});
    }
    // Every call that reached this wrapper, in order, failed or not.
    const std::vector<Operation>& order() const { return m_order; }
    // Calls of `op` that reached this wrapper, failed or not.
    int calls(Operation op) const {
        auto found = m_calls.find(op);
        return found == m_calls.end() ? 0 : found->second;
    }

    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override {
        return call(Operation::ListFolder, folder,
                    [&] { return m_inner.ListFolder(folder, includeFolders); });
    }
    Result<int64_t> FileLength(const std::u16string& path) override {
        return call(Operation::FileLength, path, [&] { return m_inner.FileLength(path); });
    }
    Result<int64_t> ModificationTime(const std::u16string& path) override {
        return call(Operation::ModificationTime, path,
                    [&] { return m_inner.ModificationTime(path); });
    }
    Result<uint16_t> Attributes(const std::u16string& path) override {
        return call(Operation::Attributes, path, [&] { return m_inner.Attributes(path); });
    }
    Result<EntryKind> EntryKindOf(const std::u16string& path) override {
        return call(Operation::EntryKindOf, path, [&] { return m_inner.EntryKindOf(path); });
    }
    Status SetAttributes(const std::u16string& path, uint16_t attributes) override {
        return call(Operation::SetAttributes, path,
                    [&] { return m_inner.SetAttributes(path, attributes); });
    }
    Status DeleteFile(const std::u16string& path) override {
        return call(Operation::DeleteFile, path, [&] { return m_inner.DeleteFile(path); });
    }
    // Matched against the source path and against the destination folder.
    Status CopyFile(const std::u16string& source, const std::u16string& destFolder) override {
        return call(Operation::CopyFile, source + u"|" + destFolder,
                    [&] { return m_inner.CopyFile(source, destFolder); });
    }
    // Both copies count as CopyFile.
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        return call(Operation::CopyFile, source + u"|" + destFolder,
                    [&] { return m_inner.CopyFileWith(source, destFolder, rules); });
    }
    Result<FileId> FileIdentity(const std::u16string& path) override {
        return call(Operation::FileIdentity, path, [&] { return m_inner.FileIdentity(path); });
    }
    // Matched against every path, joined by "|".
    Status FlushFiles(const std::vector<std::u16string>& paths) override {
        std::u16string joined;
        for (const std::u16string& path : paths)
            joined += (joined.empty() ? u"" : u"|") + path;
        return call(Operation::FlushFiles, joined, [&] { return m_inner.FlushFiles(paths); });
    }
    Status RemoveTemporaryFiles(const std::u16string& folder) override {
        return call(Operation::RemoveTemporaryFiles, folder,
                    [&] { return m_inner.RemoveTemporaryFiles(folder); });
    }
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        return call(Operation::WriteFile, path,
                    [&] { return m_inner.WriteFileAtomic(path, bytes); });
    }
    Result<int64_t> FreeSpace(char16_t letter) override {
        return call(Operation::FreeSpace, std::u16string{letter, u':'},
                    [&] { return m_inner.FreeSpace(letter); });
    }

private:
    struct Fault {
        Operation op;
        int nth;
        std::u16string pathPart;
        int seen;
        std::errc code;
        std::function<void()> hook; // empty for a failure
        bool beforeCall;
    };

    template <class Call>
    auto call(Operation op, const std::u16string& path, Call&& real) -> decltype(real()) {
        ++m_calls[op];
        m_order.push_back(op);
        std::optional<Error> failure;
        // Copies: a hook may add faults, which moves the list.
        std::vector<std::function<void()>> first, then;
        for (Fault& f : m_faults) {
            if (f.op != op || path.find(f.pathPart) == std::u16string::npos)
                continue;
            const int n = ++f.seen;
            if (!f.hook && n >= f.nth && !failure) {
                const std::error_code ec = std::make_error_code(f.code);
                failure =
                    Error{ec, path.substr(0, path.find(u'|')) + u": " + Utf8ToUtf16(ec.message())};
            } else if (f.hook && n == f.nth) {
                (f.beforeCall ? first : then).push_back(f.hook);
            }
        }
        for (auto& hook : first)
            hook();
        if (failure)
            return *failure;
        auto result = real();
        for (auto& hook : then)
            hook();
        return result;
    }

    std::vector<Fault> m_faults;
    std::map<Operation, int> m_calls;
    std::vector<Operation> m_order;
};

} // namespace tl::test
