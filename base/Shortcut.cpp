// Reads the target path out of the bytes of a Windows shortcut (.lnk) file.
#include "base/Shortcut.h"

#include "base/ShortcutBytes.h"
#include "base/ShortcutIdList.h"
#include "base/Text.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tl {

namespace {

using shortcut::Bytes;
using shortcut::fromAnsi;
using shortcut::joinPath;
using shortcut::readIdList;

// Both the value the file's first field must hold and the offset where the optional parts begin.
constexpr uint32_t HeaderSize = 0x4C;
constexpr unsigned char LinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags
constexpr uint32_t HasLinkTargetIDList = 0x1;
constexpr uint32_t HasLinkInfo = 0x2;
constexpr uint32_t HasName = 0x4;
constexpr uint32_t HasRelativePath = 0x8;
constexpr uint32_t HasWorkingDir = 0x10;
constexpr uint32_t HasArguments = 0x20;
constexpr uint32_t HasIconLocation = 0x40;
constexpr uint32_t IsUnicode = 0x80;
constexpr uint32_t ForceNoLinkInfo = 0x100;
constexpr uint32_t HasExpString = 0x200;

// LinkInfoFlags
constexpr uint32_t VolumeIDAndLocalBasePath = 0x1;
constexpr uint32_t CommonNetworkRelativeLinkAndPathSuffix = 0x2;

// The plain header ends after the suffix offset at 0x18; the longer one adds the Unicode base and
// suffix offsets at 0x1C and 0x20.
constexpr uint32_t LinkInfoHeaderPlain = 0x1C;
constexpr uint32_t LinkInfoHeaderUnicode = 0x24;
constexpr uint32_t NetworkLinkHeaderPlain = 0x14;
constexpr uint32_t NetworkLinkHeaderUnicode = 0x1C;

constexpr uint32_t EnvironmentVariableDataBlock = 0xA0000001;
// 8 bytes of size and signature, 260 ANSI bytes and 260 UTF-16 units: 8 + 260 + 520 = 788 = 0x314.
constexpr size_t EnvironmentBlockSize = 0x314;
constexpr size_t EnvironmentTargetChars = 260;

// Caps far above anything Windows writes; they bound the work on hostile files.
constexpr size_t MaxExtraDataBlocks = 256;

// Structural failures in the parts all end here: the part readers return false and
// ReadShortcutTarget turns that into this Error.
Error damaged() {
    return Error{std::make_error_code(std::errc::bad_message),
                 U16("ショートカットファイルが壊れています")};
}

Error notShortcut() {
    return Error{std::make_error_code(std::errc::invalid_argument),
                 U16("ショートカットファイルではありません")};
}

// For an intact file whose parts yield no path, as opposed to a damaged one.
Error noTarget() {
    return Error{std::make_error_code(std::errc::not_supported),
                 U16("ショートカットの指す先がファイルやフォルダーではありません")};
}

// The targets a file offers, each from a different part; the best one present wins.
struct Targets {
    // Filled by readLinkInfo, readIdList and readExtraData; ReadShortcutTarget makes the choice,
    // and its order differs from the order of these fields.
    std::optional<std::u16string> localUnicode;
    std::optional<std::u16string> localAnsi;
    std::optional<std::u16string> network;
    std::optional<std::u16string> idList;
    std::optional<std::u16string> environment;
};

// --- LinkInfo ---

struct LinkInfoStrings {
    // The narrow strings are views into the file's bytes and live only as long as those do; the
    // Unicode ones are copies.
    std::optional<std::string_view> localBase;
    std::optional<std::u16string> localBaseUnicode;
    std::optional<std::string_view> suffix;
    std::optional<std::u16string> suffixUnicode;
    std::optional<std::string_view> netName;
    std::optional<std::u16string> netNameUnicode;
};

// Offsets in this structure count from its own start. False means damage; on success `netName` is
// set, and `netNameUnicode` only if the file carries one.
bool readNetworkLink(const Bytes& link, LinkInfoStrings& strings) {
    const auto size = link.u32(0);
    if (!size || *size < NetworkLinkHeaderPlain || *size > link.size())
        return false;
    // Cutting to the declared size keeps the string reads below from running into data after the
    // structure. The size check above also makes the fixed fields up to 0x14 safe to dereference.
    const Bytes cnrl = *link.slice(0, *size);
    const uint32_t netNameOffset = *cnrl.u32(8);
    if (netNameOffset < NetworkLinkHeaderPlain)
        return false;
    strings.netName = cnrl.narrowString(netNameOffset);
    if (!strings.netName)
        return false;
    // A name offset past the plain header means the Unicode offsets are there.
    if (netNameOffset > NetworkLinkHeaderPlain) {
        const auto unicodeOffset = cnrl.u32(0x14);
        if (!unicodeOffset || netNameOffset < NetworkLinkHeaderUnicode)
            return false;
        if (*unicodeOffset != 0) {
            if (*unicodeOffset < NetworkLinkHeaderUnicode)
                return false;
            strings.netNameUnicode = cnrl.wideString(*unicodeOffset);
            if (!strings.netNameUnicode)
                return false;
        }
    }
    return true;
}

// Collects the raw strings first, then builds up to three targets from them. True means only that
// the structure is sound; `targets` may still be empty.
bool readLinkInfo(const Bytes& info, Targets& targets) {
    if (info.size() < LinkInfoHeaderPlain)
        return false;
    // The size check above covers the plain header, so fields up to 0x18 can be dereferenced
    // unchecked; those at 0x1C and 0x20 need `hasUnicode`.
    const uint32_t headerSize = *info.u32(4);
    const uint32_t flags = *info.u32(8);
    if (headerSize > info.size() ||
        (headerSize != LinkInfoHeaderPlain && headerSize < LinkInfoHeaderUnicode))
        return false;
    const bool hasUnicode = headerSize >= LinkInfoHeaderUnicode;
    // Every string lies after the header and inside the structure.
    const auto inBody = [&](uint32_t offset) {
        return offset >= headerSize && offset < info.size();
    };

    LinkInfoStrings strings;
    if (flags & VolumeIDAndLocalBasePath) {
        const uint32_t volumeOffset = *info.u32(0x0C);
        if (!inBody(volumeOffset))
            return false;
        // The volume data is checked for its bounds but adds nothing to the target.
        const auto volumeSize = info.u32(volumeOffset);
        if (!volumeSize || *volumeSize < 0x10 || !info.slice(volumeOffset, *volumeSize))
            return false;
        const uint32_t baseOffset = *info.u32(0x10);
        if (!inBody(baseOffset) || !(strings.localBase = info.narrowString(baseOffset)))
            return false;
        if (hasUnicode) {
            const uint32_t offset = *info.u32(0x1C);
            if (offset != 0 &&
                (!inBody(offset) || !(strings.localBaseUnicode = info.wideString(offset))))
                return false;
        }
    }
    if (flags & CommonNetworkRelativeLinkAndPathSuffix) {
        const uint32_t offset = *info.u32(0x14);
        // The slice runs to the end of LinkInfo; readNetworkLink narrows it to the structure's own
        // size.
        if (!inBody(offset) || !readNetworkLink(*info.slice(offset, info.size() - offset), strings))
            return false;
    }
    // Some writers leave the suffix offset at zero when there is no suffix.
    if (const uint32_t offset = *info.u32(0x18); offset != 0) {
        if (!inBody(offset) || !(strings.suffix = info.narrowString(offset)))
            return false;
    }
    if (hasUnicode) {
        const uint32_t offset = *info.u32(0x20);
        if (offset != 0 && (!inBody(offset) || !(strings.suffixUnicode = info.wideString(offset))))
            return false;
    }

    // A missing suffix becomes an empty string, so the base alone is the path; a suffix that does
    // not decode gives nothing and rules out the targets that need it.
    const auto suffixAnsi = strings.suffix ? fromAnsi(*strings.suffix) : std::u16string();
    const auto suffix = strings.suffixUnicode ? strings.suffixUnicode : suffixAnsi;
    if (strings.localBaseUnicode && suffix)
        targets.localUnicode = joinPath(*strings.localBaseUnicode, *suffix);
    // Built from ANSI strings alone, even when a Unicode suffix exists, while the Unicode target
    // may borrow the ANSI suffix.
    if (strings.localBase && suffixAnsi)
        if (const auto base = fromAnsi(*strings.localBase))
            targets.localAnsi = joinPath(*base, *suffixAnsi);
    if (strings.netName && suffix) {
        const auto name =
            strings.netNameUnicode ? strings.netNameUnicode : fromAnsi(*strings.netName);
        if (name)
            targets.network = joinPath(*name, *suffix);
    }
    return true;
}

// --- ExtraData ---

bool readExtraData(const Bytes& file, size_t at, bool wantEnvironment, Targets& targets) {
    // Each block starts with its size, which counts the size field itself. An `at` beyond the end
    // fails in the u32 read.
    for (size_t count = 0;; ++count) {
        // Some writers end the file without the terminal block.
        if (at == file.size())
            return true;
        const auto size = file.u32(at);
        if (!size)
            return false;
        // A size below 4 is the terminal block. It is tested before the cap, so a file with
        // exactly 256 blocks still passes.
        if (*size < 4)
            return true;
        // A block needs 8 bytes for its size and signature; this also guarantees that `at` moves
        // forward.
        if (*size < 8 || count == MaxExtraDataBlocks)
            return false;
        const auto block = file.slice(at, *size);
        if (!block)
            return false;
        if (wantEnvironment && block->u32(4) == EnvironmentVariableDataBlock) {
            if (block->size() < EnvironmentBlockSize)
                return false;
            // The Unicode copy starts at 8 + 260 = 268, after the ANSI one, which is used only
            // when the Unicode copy is empty.
            auto target = block->wideChars(8 + EnvironmentTargetChars, EnvironmentTargetChars);
            if (target && target->empty()) {
                const auto ansi = block->slice(8, EnvironmentTargetChars);
                const auto narrow = ansi->narrowString(0);
                // An ANSI field without a zero byte in its 260 bytes gives no target but does not
                // count as damage.
                target = narrow ? fromAnsi(*narrow) : std::nullopt;
            }
            targets.environment = std::move(target);
        }
        at += *size;
    }
}

bool present(const std::optional<std::u16string>& target) {
    return target && !target->empty();
}

} // namespace

// Walks the parts in their fixed file order, gathering candidate targets, and picks one only after
// the whole file has proved sound: damage in a late part fails the call even if a good path was
// already found.
Result<std::u16string> ReadShortcutTarget(std::string_view bytes) {
    const Bytes file(bytes);
    if (file.size() < HeaderSize)
        return damaged();
    if (*file.u32(0) != HeaderSize || !file.equals(4, LinkClsid))
        return notShortcut();
    // The flags follow the 4-byte size and the 16-byte class ID: 4 + 16 = 0x14.
    const uint32_t flags = *file.u32(0x14);

    Targets targets;
    // Nothing in the file gives the position of a part, so `at` must advance past each one
    // present, used or not, or the later parts are misread.
    size_t at = HeaderSize;
    if (flags & HasLinkTargetIDList) {
        const auto size = file.u16(at);
        if (!size)
            return damaged();
        // This size leaves out its own two bytes: a list of 0x50 bytes moves `at` from 0x4C to
        // 0x9E.
        const auto list = file.slice(at + 2, *size);
        if (!list || !readIdList(*list, targets.idList))
            return damaged();
        at += 2 + *size;
    }
    if (flags & HasLinkInfo) {
        const auto size = file.u32(at);
        if (!size)
            return damaged();
        const auto info = file.slice(at, *size);
        // Read into a separate object so that ForceNoLinkInfo can discard the targets while damage
        // is still detected.
        Targets fromInfo;
        if (!info || !readLinkInfo(*info, fromInfo))
            return damaged();
        if (!(flags & ForceNoLinkInfo)) {
            targets.localUnicode = std::move(fromInfo.localUnicode);
            targets.localAnsi = std::move(fromInfo.localAnsi);
            targets.network = std::move(fromInfo.network);
        }
        // Unlike the ID list's, this size includes its own field.
        at += *size;
    }
    const size_t unitSize = (flags & IsUnicode) ? 2 : 1;
    // These strings are only skipped, in the order they are stored. The count is in characters: 5
    // characters take 2 + 10 bytes in Unicode and 2 + 5 otherwise.
    for (const uint32_t flag :
         {HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation}) {
        if (!(flags & flag))
            continue;
        const auto count = file.u16(at);
        if (!count || !file.slice(at + 2, *count * unitSize))
            return damaged();
        at += 2 + *count * unitSize;
    }
    if (!readExtraData(file, at, (flags & HasExpString) != 0, targets))
        return damaged();

    if (present(targets.localUnicode))
        return std::move(*targets.localUnicode);
    // A '?' cannot stand in a Windows path: it marks characters that the writing system's
    // code page could not hold, so a Unicode source is better.
    const bool ansiComplete =
        present(targets.localAnsi) && targets.localAnsi->find(u'?') == std::u16string::npos;
    if (ansiComplete)
        return std::move(*targets.localAnsi);
    // A local path with a '?' comes last, as it is still better than no target.
    for (auto* target :
         {&targets.network, &targets.idList, &targets.environment, &targets.localAnsi})
        if (present(*target))
            return std::move(**target);
    return noTarget();
}

// Keeps the error code, so callers can still tell damage from a missing target, and puts the path
// before the message.
Result<std::u16string> ReadShortcutFile(const std::u16string& path, std::string_view bytes) {
    auto target = ReadShortcutTarget(bytes);
    if (!target)
        return Error{target.error().code, path + u": " + target.error().message};
    return target;
}

} // namespace tl
