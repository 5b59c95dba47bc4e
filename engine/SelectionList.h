// The files selected for a device, held as the library list holds them: each by the numbers of
// its folder and name in the walk's listings, with its size. Its path is built when asked.
#pragma once

#include "engine/PathList.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// One selected file, as the selection gives it out.
struct SelectedFile {
    std::u16string Path;
    int64_t Size = 0;
};

class SelectionList {
public:
    // Library files of `files` are added by their numbers, so the selection reads the same
    // listings; they outlive it for the whole run.
    void BindTo(const PathList& files) { m_paths.BindLike(files); }

    // Entry i of the library list, which BindTo named.
    void PushLibraryFile(const PathList& files, size_t i, int64_t size) {
        m_paths.PushFrom(files, i);
        m_sizes.push_back(size);
        m_library.push_back(static_cast<int32_t>(i));
    }
    // A file of its own path (a selection made by hand).
    void push_back(SelectedFile file) {
        m_paths.push_back(std::move(file.Path));
        m_sizes.push_back(file.Size);
        m_library.push_back(-1);
    }
    void clear() {
        m_paths.clear();
        m_sizes.clear();
        m_library.clear();
    }
    void reserve(size_t count) {
        m_paths.reserve(count);
        m_sizes.reserve(count);
        m_library.reserve(count);
    }
    size_t size() const { return m_sizes.size(); }
    bool empty() const { return m_sizes.empty(); }

    int64_t SizeOf(size_t i) const { return m_sizes[i]; }
    // What entry i is charged, once it is known better than at the draw.
    void SetSizeOf(size_t i, int64_t size) { m_sizes[i] = size; }
    // The index in the library list of entry i, or -1 for a file of its own path.
    int32_t LibraryIndexOf(size_t i) const { return m_library[i]; }
    std::u16string PathOf(size_t i) const { return m_paths[i]; }
    // The path of entry i written into `path`, whose memory is used again from call to call.
    void PathInto(size_t i, std::u16string& path) const {
        const PathList::Parts parts = m_paths.PartsOf(i);
        path.assign(parts.folder);
        if (!parts.folder.empty())
            path.append(1, u'\\');
        path.append(parts.name);
    }
    // What follows the path's last backslash: the name its copy has on the device.
    std::u16string_view NameOf(size_t i) const {
        const std::u16string_view name = m_paths.PartsOf(i).name;
        const size_t slash = name.rfind(u'\\');
        return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    }

    SelectedFile operator[](size_t i) const { return {PathOf(i), SizeOf(i)}; }

    using const_iterator = IndexIterator<SelectionList, SelectedFile>;
    using iterator = const_iterator;
    using value_type = SelectedFile;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    PathList m_paths;
    std::vector<int64_t> m_sizes;
    std::vector<int32_t> m_library;
};

} // namespace tl
