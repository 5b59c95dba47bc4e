// A converting profile's turn: decisions, names, and the converted files.
#include "engine/Conversions.h"

#include "engine/DrawParts.h"
#include "engine/ExtensionFilter.h"

#if TUMBLELOAD_CONVERTER
#include "convert/Converter.h"
#include "convert/EstimatedSize.h"
#endif

#include <system_error>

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

void CloseConversions(RunState& run) {
    run.Convert.cache.reset();
}

} // namespace tl
