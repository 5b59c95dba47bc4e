// A converting profile's turn: decisions, names, and the converted files.
#include "engine/Conversions.h"

#include "engine/DeviceFolders.h"
#include "engine/DrawParts.h"
#include "engine/ExtensionFilter.h"

#if TUMBLELOAD_CONVERTER
#include "convert/Converter.h"
#include "convert/EstimatedSize.h"
#endif

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace tl {

ConversionSettings ConversionSettingsOf(const ProfileOptions& options) {
    ConversionSettings settings;
    switch (options.convertTo) {
    case ConvertTarget::Mp3:
        settings.codec = TargetCodec::Mp3;
        break;
    case ConvertTarget::Aac:
        settings.codec = TargetCodec::Aac;
        break;
    case ConvertTarget::Opus:
        settings.codec = TargetCodec::Opus;
        break;
    }
    settings.kbps = options.convertKbps;
    settings.vbrQuality = settings.codec == TargetCodec::Mp3 ? options.convertVbr : -1;
    settings.maxSampleRate = options.convertMaxRate;
    settings.stereo = options.convertStereo;
    settings.cover = options.convertCover;
    settings.coverPixels = options.convertCoverPixels;
    settings.evenLoudness = options.evenLoudness;
    return settings;
}

std::u16string ConvertedName(std::u16string_view name, std::u16string_view extension) {
    const size_t dot = name.rfind(u'.');
    std::u16string converted(dot == std::u16string_view::npos || dot == 0 ? name
                                                                          : name.substr(0, dot));
    converted.append(extension);
    return converted;
}

void NoteConversions(RunContext& context, const ProfileOptions& options) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    plan.on = false;
    plan.libNames.clear();
    plan.charge.clear();
    plan.names.clear();
    if (options.convert == ConvertMode::Off)
        return;
#if !TUMBLELOAD_CONVERTER
    run.Failures.push_back({run.DevicePath, u"this build of the program converts no files: the "
                                            u"files are copied as they are"});
#else
    plan.on = true;
    plan.settings = ConversionSettingsOf(options);
    const std::u16string extension = plan.settings.Extension();
    const size_t count = static_cast<size_t>(run.LibFileLast + 1);
    const bool facts = run.LibSongs.size() >= count;
    plan.libNames.assign(run.LibFiles.size(), std::u16string());
    plan.charge.assign(run.LibFiles.size(), -1);
    for (size_t i = 0; i < count; ++i) {
        const std::u16string_view name = BareName(run.LibFiles, i);
        const bool converts = options.convert == ConvertMode::Lossless
                                  ? facts && run.LibSongs[i].lossless
                                  : !MatchesExtension(run, std::u16string_view(), name);
        if (!converts)
            continue;
        plan.libNames[i] = ConvertedName(name, extension);
        // Without a known duration nothing better than the source's length can be charged.
        if (facts && run.LibSongs[i].durationMs > 0)
            plan.charge[i] =
                EstimatedSize(run.LibSongs[i].durationMs, plan.settings, kEstimatedTagBytes);
    }
#endif
}

void NameConversions(RunState& run) {
    ConversionPlan& plan = run.Convert;
    plan.names.clear();
    if (!plan.on)
        return;
    plan.names.assign(run.Selection.size(), std::u16string());
    for (size_t e = 0; e < run.Selection.size(); ++e) {
        const int32_t file = run.Selection.LibraryIndexOf(e);
        if (file >= 0 && static_cast<size_t>(file) < plan.libNames.size())
            plan.names[e] = plan.libNames[static_cast<size_t>(file)];
    }
}

Result<CacheEntry> ObtainConverted(RunContext& context, const std::u16string& source) {
#if !TUMBLELOAD_CONVERTER
    (void)context;
    return Error{std::make_error_code(std::errc::not_supported),
                 source + u": this build of the program converts no files"};
#else
    ConversionPlan& plan = context.run.Convert;
    if (!plan.cache) {
        if (context.settings.ConvertedPath.empty())
            return Error{std::make_error_code(std::errc::no_such_file_or_directory),
                         source + u": there is no folder for converted files"};
        plan.cache =
            std::make_shared<ConversionCache>(context.services, context.settings.ConvertedPath);
    }
    SourceIdentity identity;
    identity.path = source;
    auto length = context.services.FileLength(source);
    if (!length)
        return length.error();
    identity.size = length.value();
    identity.modified = context.services.ModificationTime(source).valueOr(0);
    const Converter converter(context.services);
    bool converted = false;
    auto entry =
        plan.cache->Obtain(converter, source, identity, plan.settings, nullptr, &converted);
    if (converted)
        ++plan.made;
    return entry;
#endif
}

void NoteConvertedRecords(RunContext& context) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    plan.recorded.clear();
    plan.recordsFile = RecordsFile::Absent;
    if (!plan.on)
        return;
    DecodedConvertedRecords read = ReadConvertedRecords(context.services, run.DevicePath);
    plan.recordsFile = read.file;
    if (read.file != RecordsFile::Own)
        return;
    std::unordered_set<std::u16string_view> listed(run.DevFiles.begin(),
                                                   run.DevFiles.begin() + (run.DevFileLast + 1));
    std::vector<std::u16string> added;
    for (ConvertedFile& file : read.files) {
        const std::u16string path = run.DevicePath + u"\\" + file.name;
        // A file changed since it was landed is no longer the program's.
        auto size = context.services.FileLength(path);
        auto modified = context.services.ModificationTime(path);
        if (!size || !modified || size.value() != file.size || modified.value() != file.modified)
            continue;
        if (listed.count(path) == 0)
            added.push_back(path);
        plan.recorded.push_back(std::move(file));
    }
    for (std::u16string& path : added) {
        run.DevFiles.push_back(std::move(path));
        run.DevKeep.push_back(0);
        ++run.DevFileLast;
    }
}

int32_t RecordedCopyOf(RunContext& context, size_t entry, const std::u16string& source) {
    ConversionPlan& plan = context.run.Convert;
    if (!plan.Converts(entry) || plan.recorded.empty())
        return -1;
    const std::u16string_view name = LandingPathOf(context.run, entry);
    for (size_t r = 0; r < plan.recorded.size(); ++r) {
        const ConvertedFile& file = plan.recorded[r];
        if (file.name != name || file.source != source || file.key != plan.settings.Key())
            continue;
        auto size = context.services.FileLength(source);
        auto modified = context.services.ModificationTime(source);
        if (size && modified && size.value() == file.sourceSize &&
            modified.value() == file.sourceModified)
            return static_cast<int32_t>(r);
        return -1;
    }
    return -1;
}

void RecordConversions(RunContext& context, const std::u16string& deviceFolder,
                       const std::vector<int32_t>& landed, const DeviceOutcome& outcome) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    if (!plan.on || plan.recordsFile == RecordsFile::Foreign ||
        plan.recordsFile == RecordsFile::Unreadable)
        return;
    Services& services = context.services;
    std::vector<ConvertedFile> files;
    std::unordered_set<std::u16string> named;
    std::u16string source;
    const auto note = [&](size_t entry) {
        run.Selection.PathInto(entry, source);
        ConvertedFile file;
        file.name = std::u16string(LandingPathOf(run, entry));
        const std::u16string path = deviceFolder + u"\\" + file.name;
        auto size = services.FileLength(path);
        auto modified = services.ModificationTime(path);
        auto sourceSize = services.FileLength(source);
        auto sourceModified = services.ModificationTime(source);
        if (!size || !modified || !sourceSize || !sourceModified)
            return;
        file.size = size.value();
        file.modified = modified.value();
        file.source = source;
        file.sourceSize = sourceSize.value();
        file.sourceModified = sourceModified.value();
        file.key = plan.settings.Key();
        // A name landed twice is the later file's.
        auto same = std::find_if(files.begin(), files.end(),
                                 [&](const ConvertedFile& f) { return f.name == file.name; });
        if (same != files.end()) {
            *same = std::move(file);
        } else {
            named.insert(file.name);
            files.push_back(std::move(file));
        }
    };
    for (size_t i = 0; i < landed.size() && i < run.Selection.size(); ++i)
        if (landed[i] >= 0 && plan.Converts(i))
            note(i);
    for (int32_t i : outcome.copiedEntries)
        if (plan.Converts(static_cast<size_t>(i)))
            note(static_cast<size_t>(i));
    // A recorded file that is still there as it was (its deletion failed, or a stop came
    // first) stays recorded, so that a later refill deletes it.
    for (const ConvertedFile& file : plan.recorded) {
        if (named.count(file.name) != 0)
            continue;
        const std::u16string path = deviceFolder + u"\\" + file.name;
        auto size = services.FileLength(path);
        auto modified = services.ModificationTime(path);
        if (size && modified && size.value() == file.size && modified.value() == file.modified) {
            named.insert(file.name);
            files.push_back(file);
        }
    }
    if (files.empty() && plan.recordsFile == RecordsFile::Absent)
        return;
    if (Status written = WriteConvertedRecords(services, deviceFolder, files); !written)
        run.Failures.push_back({deviceFolder, written.error().message});
}

void CloseConversions(RunState& run) {
    run.Convert.cache.reset();
}

} // namespace tl
