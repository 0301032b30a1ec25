/*
 * Runs an XMP packet through expat and gathers its texts in a Collector that the three callbacks
 * share. Character data piles up in the buffer until a tag starts or ends, and attribute values go
 * straight into the result.
 */
#include "engines/formats/xmp_text.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <memory>

namespace vandrel {
namespace {

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isXMLSpace(text[first])) ++first;
    while (last > first && isXMLSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

struct Collector {
    std::vector<std::string> found;
    std::string buffer;

    // Expat may deliver one text in several pieces, so it is cut only at tags: `<a> Ann
    // <b>Lee</b></a>` gives "Ann" and "Lee". Text that is only whitespace adds nothing.
    void flush() {
        std::string text = trimmed(buffer);
        if (!text.empty()) found.push_back(std::move(text));
        buffer.clear();
    }
};

void startElement(void* data, const XML_Char*, const XML_Char** attributes) {
    auto* collector = static_cast<Collector*>(data);
    collector->flush();
    for (std::size_t i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        const std::string_view name = attributes[i];
        const std::string_view value = attributes[i + 1];
        // The parser is created without namespace handling, so xmlns declarations arrive here as
        // ordinary attributes.
        if (name.starts_with("xmlns") || value.starts_with("http")) continue;
        collector->found.emplace_back(value);
    }
}

void endElement(void* data, const XML_Char*) { static_cast<Collector*>(data)->flush(); }

void characters(void* data, const XML_Char* text, int length) {
    static_cast<Collector*>(data)->buffer.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<std::string> xmpTexts(std::string_view xml) {
    Collector collector;
    // The limit also keeps the size within the int that XML_Parse takes. The empty result looks
    // the same as that of a packet without texts.
    if (xml.size() > xmpSizeLimit) return collector.found;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser) return collector.found;
    XML_SetUserData(parser.get(), &collector);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    // After a parse error the buffer may still hold text whose closing tag was never reached.
    collector.flush();
    return collector.found;
}

}  // namespace vandrel
