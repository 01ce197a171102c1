/*
 * Reads a DASH manifest by letting expat walk the text and building the result from its events,
 * without a document tree. parse_mpd registers static callbacks and passes the walk as user data;
 * each callback enters the walk through guarded(). The set and the representation being read are
 * held in two optionals: start() fills them, and end() moves a finished representation into its
 * set and a finished set into the manifest. Character data collects separately and is settled
 * whenever other markup interrupts it.
 */
#include "core/media/mpd_parser.hpp"

#include "core/media/mpd_duration.hpp"
#include "core/media/strict_number.hpp"

#include <expat.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace corvantile::media {
namespace {

using types::CoreError;

// Handed to expat in slices; its lengths are ints.
auto constexpr ParseSliceBytes = std::size_t{1024 * 1024};

// Strips just the four characters XML counts as white space, whatever the locale. The result is a
// view into the argument, so it must not outlive it.
std::string_view trim_xml_white_space(std::string_view text) noexcept
{
    auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Visits the name/value pairs of expat's null-terminated attribute array.
template<class Visit>
void for_each_attribute(XML_Char const** attributes, Visit&& visit)
{
    for (auto i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        visit(std::string_view{attributes[i]}, std::string_view{attributes[i + 1]});
    }
}

// The walk over the parser's events; one per parse.
class MpdWalk
{
public:
    // The parser is borrowed, and needed only so that guarded() can stop it; parse_mpd owns and
    // frees it.
    explicit MpdWalk(XML_Parser parser) noexcept
        : parser_(parser)
    {}

    // Moves the manifest out, so it is meant to be called once, after the last XML_Parse.
    [[nodiscard]] DashManifest take_manifest() { return std::move(manifest_); }
    [[nodiscard]] bool failed() const noexcept { return failed_; }

    static void XMLCALL on_start(void* self, XML_Char const* name, XML_Char const** attributes)
    {
        guarded(self, [&](MpdWalk& walk) {
            // Text before a child tag belongs to what was open until now, so it is settled before
            // start() can open a new representation.
            walk.flush_text();
            walk.start(name, attributes);
        });
    }
    static void XMLCALL on_end(void* self, XML_Char const* name)
    {
        guarded(self, [&](MpdWalk& walk) {
            // Must precede end(): closing a Representation resets it, and text flushed afterwards
            // would find nothing to attach to.
            walk.flush_text();
            walk.end(name);
        });
    }
    static void XMLCALL on_characters(void* self, XML_Char const* data, int length)
    {
        guarded(self, [&](MpdWalk& walk) {
            // expat may deliver one run of text in several calls, so pieces are appended and
            // judged only at the next flush. Text inside a CDATA section is ignored.
            if (!walk.in_cdata_) {
                walk.text_.append(data, static_cast<std::size_t>(length));
            }
        });
    }
    static void XMLCALL on_cdata_start(void* self)
    {
        guarded(self, [](MpdWalk& walk) {
            // Settles the text in front of the section, so that it is not joined to the text
            // behind it.
            walk.flush_text();
            walk.in_cdata_ = true;
        });
    }
    static void XMLCALL on_cdata_end(void* self)
    {
        guarded(self, [](MpdWalk& walk) { walk.in_cdata_ = false; });
    }
    static void XMLCALL on_comment(void* self, XML_Char const* /*data*/)
    {
        // A comment splits the text around it into two runs: "a", a comment, then "b" leaves "b"
        // as the base, not "ab".
        guarded(self, [](MpdWalk& walk) { walk.flush_text(); });
    }
    static void XMLCALL on_processing_instruction(void* self, XML_Char const* /*target*/, XML_Char const* /*data*/)
    {
        guarded(self, [](MpdWalk& walk) { walk.flush_text(); });
    }

private:
    // Nothing may unwind through expat's C frames: a failure (only std::bad_alloc is possible) stops the parse.
    template<class Step>
    static void guarded(void* self, Step&& step) noexcept
    {
        auto& walk = *static_cast<MpdWalk*>(self);
        try {
            step(walk);
        } catch (...) {
            // The flag lets parse_mpd tell this stop from malformed XML, since XML_Parse returns
            // an error for both. XML_FALSE makes the stop final rather than a pause that could be
            // resumed.
            walk.failed_ = true;
            XML_StopParser(walk.parser_, XML_FALSE);
        }
    }

    void flush_text()
    {
        // A blank run, such as the indentation between tags, must not overwrite a base already
        // found. Among non-blank runs in one representation the last wins; outside a
        // representation the text is dropped.
        auto const text = trim_xml_white_space(text_);
        if (!text.empty() && representation_) {
            representation_->base = std::string{text};
        }
        text_.clear();
    }

    void start(std::string_view name, XML_Char const** attributes)
    {
        if (name == "MPD") {
            for_each_attribute(attributes, [&](std::string_view key, std::string_view value) {
                if (key == "mediaPresentationDuration") {
                    manifest_.media_presentation_duration = parse_mpd_duration(value);
                }
            });
        } else if (name == "AdaptationSet") {
            // Starts from an empty set, so nothing carries over from the previous one.
            set_.emplace();
            for_each_attribute(attributes, [&](std::string_view key, std::string_view value) {
                if (key == "mimeType") {
                    set_->mime_type = std::string{value};
                } else if (key == "codecs") {
                    set_->codecs = std::string{value};
                }
            });
        } else if (name == "Representation") {
            start_representation(attributes);
        } else if (name == "SegmentTemplate") {
            // When only the set is open, the values are kept there and reach each representation
            // started later through the copy in start_representation().
            for_each_attribute(attributes, [&](std::string_view key, std::string_view value) {
                if (representation_) {
                    apply_template_attribute(representation_->segment_template, key, value);
                }
                if (set_) {
                    apply_template_attribute(set_->segment_template, key, value);
                }
            });
        } else if (name == "SegmentList") {
            // Makes SegmentURL count only between the start and end of a list.
            in_segment_list_ = true;
        } else if (name == "SegmentURL" && in_segment_list_ && representation_) {
            // Entries keep document order, and one without "media" adds nothing.
            for_each_attribute(attributes, [&](std::string_view key, std::string_view value) {
                if (key == "media") {
                    representation_->segment_list.emplace_back(value);
                }
            });
        }
    }

    void start_representation(XML_Char const** attributes)
    {
        auto& representation = representation_.emplace();
        // The set's values are copied first so that the representation's own attributes can
        // override them: with mimeType "video/mp4" on the set and "video/webm" here, the result is
        // "video/webm". The copy is taken at this moment, so later changes to the set do not reach
        // this representation.
        if (set_) {
            representation.mime_type = set_->mime_type;
            representation.codecs = set_->codecs;
            representation.segment_template = set_->segment_template;
        }
        for_each_attribute(attributes, [&](std::string_view key, std::string_view value) {
            if (key == "id") {
                representation.id = std::string{value};
            } else if (key == "bandwidth") {
                representation.bandwidth = parse_strict_u64(value);
            } else if (key == "width") {
                representation.width = parse_strict_u32(value);
            } else if (key == "height") {
                representation.height = parse_strict_u32(value);
            } else if (key == "mimeType") {
                representation.mime_type = std::string{value};
            } else if (key == "codecs") {
                representation.codecs = std::string{value};
            }
        });
    }

    // Changes only the field that `key` names, so inherited values survive unless they are
    // restated. An unreadable number does not keep the inherited one: timescale "abc" becomes 1
    // and duration "abc" becomes 0.
    static void
    apply_template_attribute(DashSegmentTemplate& segment_template, std::string_view key, std::string_view value)
    {
        if (key == "media") {
            segment_template.media = std::string{value};
        } else if (key == "initialization") {
            segment_template.initialization = std::string{value};
        } else if (key == "duration") {
            segment_template.duration = parse_strict_u64(value).value_or(0);
        } else if (key == "timescale") {
            segment_template.timescale = parse_strict_u64(value).value_or(1);
        } else if (key == "startNumber") {
            segment_template.start_number = parse_strict_u64(value).value_or(1);
        }
    }

    void end(std::string_view name)
    {
        if (name == "SegmentList") {
            in_segment_list_ = false;
        } else if (name == "Representation") {
            // A representation outside a set has nowhere to go and is discarded.
            if (representation_ && set_) {
                set_->representations.push_back(std::move(*representation_));
            }
            representation_.reset();
        } else if (name == "AdaptationSet") {
            // A set joins the manifest only here, at its end tag, together with the
            // representations closed inside it.
            if (set_) {
                manifest_.adaptation_sets.push_back(std::move(*set_));
            }
            set_.reset();
        }
    }

    XML_Parser parser_;
    DashManifest manifest_;
    std::optional<DashAdaptationSet> set_;
    std::optional<DashRepresentation> representation_;
    bool in_segment_list_ = false;
    // The text since the last flush, whichever element it stands in.
    std::string text_;
    bool in_cdata_ = false;
    bool failed_ = false;
};

struct ParserDeleter
{
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

CoreError parse_error(std::string message)
{
    return CoreError{CoreError::InvalidOperation{fmt::format("MPD XML parse error: {}", message)}};
}

// Reads the position and error code from the parser's current state, so it has to run before the
// parser is freed or used again.
CoreError parser_error(XML_Parser parser)
{
    return parse_error(fmt::format("{} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(parser)),
                                   XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser)));
}

} // namespace

types::Result<DashManifest> parse_mpd(std::string_view text)
{
    // The encoding given here overrides the document's declaration: the body is UTF-8 text already.
    auto const parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>{XML_ParserCreate("UTF-8")};
    if (!parser) {
        return parse_error("out of memory");
    }
    auto walk = MpdWalk{parser.get()};
    // expat keeps this raw pointer, so `walk` must stay at this address for as long as XML_Parse
    // is called.
    XML_SetUserData(parser.get(), &walk);
    XML_SetElementHandler(parser.get(), &MpdWalk::on_start, &MpdWalk::on_end);
    XML_SetCharacterDataHandler(parser.get(), &MpdWalk::on_characters);
    XML_SetCdataSectionHandler(parser.get(), &MpdWalk::on_cdata_start, &MpdWalk::on_cdata_end);
    XML_SetCommentHandler(parser.get(), &MpdWalk::on_comment);
    XML_SetProcessingInstructionHandler(parser.get(), &MpdWalk::on_processing_instruction);

    // Tags and text may straddle slices, because expat keeps its state between calls. A text of
    // 2.5 MiB goes in as 1, 1 and 0.5 MiB; an empty one skips the loop.
    for (auto rest = text; !rest.empty();) {
        auto const slice = rest.substr(0, ParseSliceBytes);
        rest.remove_prefix(slice.size());
        if (XML_Parse(parser.get(), slice.data(), static_cast<int>(slice.size()), XML_FALSE) != XML_STATUS_OK) {
            // The walk's flag is checked first, because after its own stop expat would report only
            // an aborted parse.
            return walk.failed() ? parse_error("out of memory") : parser_error(parser.get());
        }
    }
    // The empty final call tells expat that the input is over, which is when an incomplete
    // document shows up.
    if (XML_Parse(parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK) {
        if (walk.failed()) {
            return parse_error("out of memory");
        }
        // "no element found" at the end: the text stopped inside open elements, or held no element at all.
        if (XML_GetErrorCode(parser.get()) != XML_ERROR_NO_ELEMENTS) {
            return parser_error(parser.get());
        }
    }
    // After a text that broke off, this holds only the sets whose end tag was seen; an empty text
    // gives a manifest without sets.
    return walk.take_manifest();
}

} // namespace corvantile::media
