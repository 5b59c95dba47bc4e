// Tags through TagLib's common interface, with each format's own frames for what it leaves out:
// album artist and disc through the property map, the rating and the cover through each format's
// own fields.
#include "library/TagReader.h"

#include "base/Text.h"
#include "library/RatingScale.h"

#include <atomic>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace tl {

namespace {

std::atomic<uint64_t> tagReads{0};

std::u16string text(const TagLib::String& s) {
    if (s.isEmpty())
        return {};
    const TagLib::ByteVector utf16 = s.data(TagLib::String::UTF16LE);
    std::u16string out(static_cast<size_t>(utf16.size()) / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                       (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    return out;
}

std::u16string firstValue(const TagLib::PropertyMap& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end() || found->second.isEmpty())
        return {};
    return text(found->second.front());
}

// "3" or "3/12": the number before any slash, 0 when there is none.
int32_t leadingNumber(const std::u16string& value) {
    int64_t n = 0;
    size_t i = 0;
    while (i < value.size() && value[i] == u' ')
        ++i;
    const size_t start = i;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9' && i - start < 9; ++i)
        n = n * 10 + (value[i] - u'0');
    return static_cast<int32_t>(n);
}

// A RATING or FMPS_RATING in a property map (Vorbis comments, ID3v2 TXXX frames, APE items).
std::optional<int8_t> ratingOfProperties(const TagLib::PropertyMap& map) {
    if (const std::u16string fmps = firstValue(map, "FMPS_RATING"); !fmps.empty())
        if (auto stars = StarsFromFmpsText(fmps))
            return stars;
    if (const std::u16string rating = firstValue(map, "RATING"); !rating.empty())
        if (auto stars = StarsFromRatingText(rating))
            return stars;
    return std::nullopt;
}

std::optional<int8_t> ratingOfId3v2(TagLib::ID3v2::Tag* tag) {
    if (!tag)
        return std::nullopt;
    // One POPM frame per player (its e-mail field); the first that holds a rating counts.
    for (TagLib::ID3v2::Frame* frame : tag->frameList("POPM"))
        if (auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame))
            if (popm->rating() > 0)
                return StarsFromPopularimeter(popm->rating());
    return std::nullopt;
}

std::optional<int8_t> ratingOfMp4(TagLib::MP4::Tag* tag) {
    if (!tag || !tag->contains("rate"))
        return std::nullopt;
    const TagLib::MP4::Item item = tag->item("rate");
    // Written as text by most taggers, as an integer by some.
    const TagLib::StringList texts = item.toStringList();
    if (!texts.isEmpty()) {
        const std::u16string value = text(texts.front());
        if (value.empty() || value.find_first_not_of(u"0123456789") != std::u16string::npos)
            return std::nullopt;
        return StarsFromMp4Rate(leadingNumber(value));
    }
    return StarsFromMp4Rate(item.toInt());
}

struct Kind {
    const char16_t* format;
    bool lossless;
};

// The file's format and whether its coding keeps every sample.
Kind kindOf(TagLib::File* file) {
    using namespace TagLib;
    if (dynamic_cast<MPEG::File*>(file))
        return {u"MP3", false};
    if (dynamic_cast<FLAC::File*>(file) || dynamic_cast<Ogg::FLAC::File*>(file))
        return {u"FLAC", true};
    if (dynamic_cast<Ogg::Vorbis::File*>(file))
        return {u"Ogg Vorbis", false};
    if (dynamic_cast<Ogg::Opus::File*>(file))
        return {u"Opus", false};
    if (auto* mp4 = dynamic_cast<MP4::File*>(file)) {
        const auto* props = mp4->audioProperties();
        return {u"MP4", props && props->codec() == MP4::Properties::ALAC};
    }
    if (dynamic_cast<RIFF::WAV::File*>(file))
        return {u"WAV", true};
    if (dynamic_cast<RIFF::AIFF::File*>(file))
        return {u"AIFF", true};
    if (dynamic_cast<APE::File*>(file))
        return {u"APE", true};
    if (auto* wv = dynamic_cast<WavPack::File*>(file)) {
        const auto* props = wv->audioProperties();
        return {u"WavPack", props && props->isLossless()};
    }
    if (auto* asf = dynamic_cast<ASF::File*>(file)) {
        const auto* props = asf->audioProperties();
        return {u"WMA", props && props->codec() == ASF::Properties::WMA9Lossless};
    }
    return {u"", false};
}

// The picture a conversion carries, chosen as the converter chooses among the source's attached
// pictures: the front cover where one says so, else the first; only a JPEG or PNG is carried.
// Sizes only: no image is decoded.
class CoverChoice {
public:
    // One picture, in the file's order; true once the front cover is found.
    bool offer(bool front, const TagLib::ByteVector& image) {
        if (m_front || image.isEmpty())
            return m_front;
        if (!m_chosen || front) {
            m_chosen = true;
            m_front = front;
            m_bytes = carried(image) ? static_cast<int64_t>(image.size()) : 0;
        }
        return m_front;
    }
    int64_t bytes() const { return m_bytes; }

private:
    static bool carried(const TagLib::ByteVector& image) {
        return image.startsWith(TagLib::ByteVector("\xff\xd8\xff", 3)) ||
               image.startsWith(TagLib::ByteVector("\x89PNG\r\n\x1a\n", 8));
    }
    bool m_chosen = false;
    bool m_front = false;
    int64_t m_bytes = 0;
};

void offerId3v2(CoverChoice& choice, TagLib::ID3v2::Tag* tag) {
    using TagLib::ID3v2::AttachedPictureFrame;
    if (!tag)
        return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC"))
        if (auto* apic = dynamic_cast<AttachedPictureFrame*>(frame))
            if (choice.offer(apic->type() == AttachedPictureFrame::FrontCover, apic->picture()))
                return;
}

void offerFlacPictures(CoverChoice& choice, const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    for (const TagLib::FLAC::Picture* picture : pictures)
        if (choice.offer(picture->type() == TagLib::FLAC::Picture::FrontCover, picture->data()))
            return;
}

void offerXiph(CoverChoice& choice, TagLib::Ogg::XiphComment* comment) {
    if (comment)
        offerFlacPictures(choice, comment->pictureList()); // METADATA_BLOCK_PICTURE
}

void offerApe(CoverChoice& choice, TagLib::APE::Tag* tag) {
    if (!tag)
        return;
    // "Cover Art (Front)", "Cover Art (Back)" ...: a binary item of a file name, a zero byte
    // and the image. The converter is not told which is the front, and takes the first; TagLib
    // gives the items in the order of their names, the order it writes them in.
    for (const auto& [key, item] : tag->itemListMap()) {
        if (item.type() != TagLib::APE::Item::Binary || !key.upper().startsWith("COVER ART"))
            continue;
        const TagLib::ByteVector value = item.binaryData();
        const int nameEnd = value.find('\0');
        if (nameEnd >= 0 && !value.mid(nameEnd + 1).isEmpty()) {
            choice.offer(false, value.mid(nameEnd + 1));
            return;
        }
    }
}

int64_t coverBytesOf(TagLib::File* file) {
    using namespace TagLib;
    CoverChoice choice;
    if (auto* mpeg = dynamic_cast<MPEG::File*>(file)) {
        offerId3v2(choice, mpeg->ID3v2Tag(false));
        offerApe(choice, mpeg->APETag(false));
    } else if (auto* flac = dynamic_cast<FLAC::File*>(file)) {
        offerFlacPictures(choice, flac->pictureList());
        offerXiph(choice, flac->xiphComment(false));
        offerId3v2(choice, flac->ID3v2Tag(false));
    } else if (auto* ogg = dynamic_cast<Ogg::File*>(file)) {
        offerXiph(choice, dynamic_cast<Ogg::XiphComment*>(ogg->tag()));
    } else if (auto* mp4 = dynamic_cast<MP4::File*>(file)) {
        // MP4 pictures say nothing of what they show: the first is the cover, of those the
        // converter takes for pictures at all (a GIF is passed over).
        if (mp4->tag() && mp4->tag()->contains("covr"))
            for (const MP4::CoverArt& art : mp4->tag()->item("covr").toCoverArtList())
                if ((art.format() == MP4::CoverArt::JPEG || art.format() == MP4::CoverArt::PNG ||
                     art.format() == MP4::CoverArt::BMP) &&
                    !art.data().isEmpty()) {
                    choice.offer(true, art.data());
                    break;
                }
    } else if (auto* wav = dynamic_cast<RIFF::WAV::File*>(file)) {
        if (wav->hasID3v2Tag())
            offerId3v2(choice, wav->ID3v2Tag());
    } else if (auto* aiff = dynamic_cast<RIFF::AIFF::File*>(file)) {
        if (aiff->hasID3v2Tag())
            offerId3v2(choice, aiff->tag());
    } else if (auto* ape = dynamic_cast<APE::File*>(file)) {
        offerApe(choice, ape->APETag(false));
    } else if (auto* wv = dynamic_cast<WavPack::File*>(file)) {
        offerApe(choice, wv->APETag(false));
    } else if (auto* asf = dynamic_cast<ASF::File*>(file)) {
        if (ASF::Tag* tag = asf->tag())
            for (const ASF::Attribute& attribute : tag->attribute("WM/Picture")) {
                const ASF::Picture picture = attribute.toPicture();
                if (picture.isValid() &&
                    choice.offer(picture.type() == ASF::Picture::FrontCover, picture.picture()))
                    break;
            }
    }
    return choice.bytes();
}

std::optional<int8_t> ratingOf(TagLib::File* file, const TagLib::PropertyMap& properties) {
    using namespace TagLib;
    if (auto* mpeg = dynamic_cast<MPEG::File*>(file))
        if (auto stars = ratingOfId3v2(mpeg->ID3v2Tag(false)))
            return stars;
    if (auto* mp4 = dynamic_cast<MP4::File*>(file))
        return ratingOfMp4(mp4->tag());
    return ratingOfProperties(properties);
}

} // namespace

SongTags ReadSongTags(const std::u16string& nativePath) {
    tagReads.fetch_add(1, std::memory_order_relaxed);
    SongTags tags;
#ifdef _WIN32
    const std::wstring native(nativePath.begin(), nativePath.end());
#else
    const std::string native = Utf16ToUtf8(nativePath);
#endif
    // Opened for reading only: the index never writes a song, and a read-only file reads too.
    TagLib::FileStream stream(native.c_str(), true);
    if (!stream.isOpen())
        return tags;
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file()->isValid())
        return tags;
    TagLib::File* file = ref.file();
    // TagLib takes any bytes named .mp3 for an MPEG file with no frames; a file is an audio
    // file only when a stream was found in it.
    const TagLib::AudioProperties* audio = file->audioProperties();
    if (!audio || audio->sampleRate() <= 0)
        return tags;
    tags.readable = true;
    if (TagLib::Tag* tag = ref.tag()) {
        tags.artist = text(tag->artist());
        tags.album = text(tag->album());
        tags.title = text(tag->title());
        tags.genre = text(tag->genre());
        tags.track = static_cast<int32_t>(tag->track());
        tags.year = static_cast<int32_t>(tag->year());
    }
    const TagLib::PropertyMap properties = file->properties();
    // TPE2 (ID3v2), ALBUMARTIST or "ALBUM ARTIST" (Vorbis comments, APE), aART (MP4).
    tags.albumArtist = firstValue(properties, "ALBUMARTIST");
    if (tags.albumArtist.empty())
        tags.albumArtist = firstValue(properties, "ALBUM ARTIST");
    tags.disc = leadingNumber(firstValue(properties, "DISCNUMBER"));
    tags.durationMs = audio->lengthInMilliseconds();
    tags.bitrateKbps = audio->bitrate();
    tags.sampleRate = audio->sampleRate();
    tags.channels = static_cast<int16_t>(audio->channels());
    const Kind kind = kindOf(file);
    tags.format = kind.format;
    tags.lossless = kind.lossless;
    tags.stars = ratingOf(file, properties).value_or(kUnrated);
    tags.coverBytes = coverBytesOf(file);
    return tags;
}

uint64_t TagReadCount() {
    return tagReads.load(std::memory_order_relaxed);
}

} // namespace tl
