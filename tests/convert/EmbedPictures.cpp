/*
 * Puts test pictures into an audio file by opening it with the TagLib class for its format,
 * changing the tag in memory and saving. The format picks the branch: MP3, WAV and AIFF share one
 * helper for ID3v2 frames, FLAC and the two Ogg formats share one for picture blocks, and MP4 and
 * WavPack build their items in place. The file is written only by the closing save, so a branch
 * that gives up earlier leaves it as it was.
 */
#include "EmbedPictures.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace tl::test {

namespace {

// The length is passed along because picture data holds zero bytes, at which a plain C string
// would end.
TagLib::ByteVector bytesOf(const std::string& bytes) {
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool addFrames(TagLib::ID3v2::Tag* tag, const std::vector<EmbeddedPicture>& pictures) {
    if (!tag)
        return false;
    for (const EmbeddedPicture& picture : pictures) {
        // The tag takes ownership of the frame in addFrame, so it is not deleted here.
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::Type(picture.type));
        frame->setMimeType(picture.mime);
        frame->setPicture(bytesOf(picture.bytes));
        tag->addFrame(frame);
    }
    return true;
}

// The caller must hand the block to an addPicture call, which takes ownership of it.
TagLib::FLAC::Picture* blockOf(const EmbeddedPicture& picture) {
    auto* block = new TagLib::FLAC::Picture;
    block->setType(TagLib::FLAC::Picture::Type(picture.type));
    block->setMimeType(picture.mime);
    block->setData(bytesOf(picture.bytes));
    return block;
}

// Works for Vorbis and Opus alike, since the tag of both is a Xiph comment with the same
// addPicture.
template <class OggFile>
bool embedInOgg(const std::filesystem::path& path, const std::vector<EmbeddedPicture>& pictures) {
    OggFile file(path.c_str());
    if (!file.isValid() || !file.tag())
        return false;
    for (const EmbeddedPicture& picture : pictures)
        file.tag()->addPicture(blockOf(picture));
    return file.save();
}

} // namespace

bool EmbedPictures(const std::filesystem::path& path, SourceFormat format,
                   const std::vector<EmbeddedPicture>& pictures) {
    using namespace TagLib;
    switch (format) {
    case SourceFormat::Mp3: {
        MPEG::File file(path.c_str());
        // Passing true creates an ID3v2 tag where the MP3 has none; otherwise the pointer would be
        // null and addFrames would return false.
        return file.isValid() && addFrames(file.ID3v2Tag(true), pictures) && file.save();
    }
    case SourceFormat::Wav: {
        RIFF::WAV::File file(path.c_str());
        return file.isValid() && addFrames(file.ID3v2Tag(), pictures) && file.save();
    }
    case SourceFormat::Aiff: {
        RIFF::AIFF::File file(path.c_str());
        return file.isValid() && addFrames(file.tag(), pictures) && file.save();
    }
    case SourceFormat::Flac: {
        FLAC::File file(path.c_str());
        if (!file.isValid())
            return false;
        for (const EmbeddedPicture& picture : pictures)
            file.addPicture(blockOf(picture));
        return file.save();
    }
    case SourceFormat::Ogg:
        return embedInOgg<Ogg::Vorbis::File>(path, pictures);
    case SourceFormat::Opus:
        return embedInOgg<Ogg::Opus::File>(path, pictures);
    case SourceFormat::Alac:
    case SourceFormat::Aac: {
        MP4::File file(path.c_str());
        if (!file.isValid() || !file.tag())
            return false;
        // All pictures go into one list first, because setItem replaces what the key held: setting
        // them one by one would keep just the last.
        MP4::CoverArtList covers;
        for (const EmbeddedPicture& picture : pictures)
            covers.append(MP4::CoverArt(picture.mime == "image/png"   ? MP4::CoverArt::PNG
                                        : picture.mime == "image/gif" ? MP4::CoverArt::GIF
                                                                      : MP4::CoverArt::JPEG,
                                        bytesOf(picture.bytes)));
        file.tag()->setItem("covr", covers);
        return file.save();
    }
    case SourceFormat::WavPack: {
        WavPack::File file(path.c_str());
        APE::Tag* tag = file.isValid() ? file.APETag(true) : nullptr;
        if (!tag)
            return false;
        for (const EmbeddedPicture& picture : pictures) {
            // The key alone tells the picture's kind here. Types other than 3 and 4 share one key,
            // and a second picture under the same key replaces the first.
            const char* key = picture.type == 3   ? "Cover Art (Front)"
                              : picture.type == 4 ? "Cover Art (Back)"
                                                  : "Cover Art (Other)";
            const std::string name = picture.mime == "image/png"   ? "cover.png"
                                     : picture.mime == "image/gif" ? "cover.gif"
                                                                   : "cover.jpg";
            // A binary APE cover item is a file name, a zero byte, then the image, such as
            // "cover.png", 0, PNG data. The zero is added as a char so that it stays in the
            // string.
            tag->setItem(key, APE::Item(key, bytesOf(name + '\0' + picture.bytes), true));
        }
        return file.save();
    }
    }
    // Reached only by a format without a case above, as each case returns.
    return false;
}

} // namespace tl::test
