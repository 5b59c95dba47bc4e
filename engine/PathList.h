// The paths of the matching library files, held compactly: each is the index of its folder in
// the walk's folders and of its name in the walk's names, and its text is built when asked.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Walks a list that builds each element when asked (by operator[]), handing out values.
template <class List, class Value> class IndexIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;
    IndexIterator(const List* list, size_t i) : m_list(list), m_i(i) {}
    Value operator*() const { return (*m_list)[m_i]; }
    IndexIterator& operator++() {
        ++m_i;
        return *this;
    }
    bool operator==(const IndexIterator& other) const { return m_i == other.m_i; }
    bool operator!=(const IndexIterator& other) const { return m_i != other.m_i; }

private:
    const List* m_list;
    size_t m_i;
};

class PathList {
public:
    // Where the entries' folders and names live; set by the scan before it adds entries.
    void Bind(const std::vector<std::u16string>* folders, const std::u16string* names,
              const std::vector<uint32_t>* nameEnds) {
        m_folders = folders;
        m_names = names;
        m_nameEnds = nameEnds;
    }

    // Where `other`'s entries' folders and names live, so that its entries can be added here.
    void BindLike(const PathList& other) {
        m_folders = other.m_folders;
        m_names = other.m_names;
        m_nameEnds = other.m_nameEnds;
    }

    // A file of the walk: folder `folder`, the kept name number `name`.
    void PushKept(uint32_t folder, uint32_t name) { m_entries.push_back({folder, name}); }
    // Entry i of `other`, bound like this list: by its numbers, or its own path copied.
    void PushFrom(const PathList& other, size_t i) {
        const Entry& e = other.m_entries[i];
        if (e.folder == ownFolder)
            push_back(other.m_own[e.name]);
        else
            m_entries.push_back(e);
    }
    // A path of its own (a list made by hand, or a folder listed afresh).
    void push_back(std::u16string path) {
        m_entries.push_back({ownFolder, static_cast<uint32_t>(m_own.size())});
        m_own.push_back(std::move(path));
    }
    void clear() {
        m_entries.clear();
        m_own.clear();
    }
    void reserve(size_t count) { m_entries.reserve(count); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    std::u16string operator[](size_t i) const { return Join(PartsOf(i)); }

    // The path of entry i in two parts: its folder and its name, or for a path of its own an
    // empty folder and the whole path. A caller making many paths takes all their parts first,
    // so that the reads of one path's memory overlap those of the next.
    struct Parts {
        std::u16string_view folder;
        std::u16string_view name;
    };
    Parts PartsOf(size_t i) const {
        const Entry& e = m_entries[i];
        if (e.folder == ownFolder)
            return {{}, m_own[e.name]};
        return {(*m_folders)[e.folder], keptName(e.name)};
    }
    static std::u16string Join(const Parts& parts) {
        if (parts.folder.empty())
            return std::u16string(parts.name);
        std::u16string path;
        path.reserve(parts.folder.size() + 1 + parts.name.size());
        path.append(parts.folder).append(1, u'\\').append(parts.name);
        return path;
    }

    // The folder index of entry i, or -1 for a path of its own.
    int64_t FolderOf(size_t i) const {
        const Entry& e = m_entries[i];
        return e.folder == ownFolder ? -1 : static_cast<int64_t>(e.folder);
    }
    // The bare name of entry i; only for an entry with a folder index.
    std::u16string_view NameOf(size_t i) const { return keptName(m_entries[i].name); }
    // The number of entry i's name among the walk's kept names; only for an entry with a folder
    // index.
    uint32_t NameNumberOf(size_t i) const { return m_entries[i].name; }

    using const_iterator = IndexIterator<PathList, std::u16string>;
    using iterator = const_iterator;
    using value_type = std::u16string;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_entries.size()}; }

    friend bool operator==(const PathList& list, const std::vector<std::u16string>& paths) {
        if (list.size() != paths.size())
            return false;
        for (size_t i = 0; i < paths.size(); ++i)
            if (list[i] != paths[i])
                return false;
        return true;
    }

private:
    static constexpr uint32_t ownFolder = UINT32_MAX;
    struct Entry {
        uint32_t folder;
        uint32_t name;
    };
    std::u16string_view keptName(uint32_t k) const {
        const uint32_t from = k == 0 ? 0 : (*m_nameEnds)[k - 1];
        return std::u16string_view(*m_names).substr(from, (*m_nameEnds)[k] - from);
    }

    std::vector<Entry> m_entries;
    std::vector<std::u16string> m_own;
    const std::vector<std::u16string>* m_folders = nullptr;
    const std::u16string* m_names = nullptr;
    const std::vector<uint32_t>* m_nameEnds = nullptr;
};

} // namespace tl
