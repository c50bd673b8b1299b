// How long the reader of outside XML takes to refuse the worst documents a preset file can hold
// (kMaxPresetFileBytes): each shape nested far past the bound, filled to the limit, and documents
// that are whole up to their last bytes, so that the whole text is read and built before it is
// refused. Refusal costs time linear in the size: the whole limit within about a second.
// Documents that declare a document type, each filled to the limit, are refused where the
// declaration starts, so their size costs nothing: the first, defaults of an attribute list over
// as many empty elements as fit, kept a host busy for over a minute while it was read.
//   build/benchmarks/orv_xml_benchmarks
#include "core/PresetFileAccess.h"
#include "core/XmlText.h"
#include "tests/support/DeclaredDocuments.h"
#include "tests/support/DeepDocuments.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
const size_t kLimit = (size_t) orv::kMaxPresetFileBytes;

// "<orv>" + the piece repeated up to the limit + the ending.
std::string filled (const std::string& piece, const std::string& ending)
{
    std::string text = "<orv>";
    while (text.size() + piece.size() + ending.size() <= kLimit)
        text += piece;
    return text + ending;
}

std::string deepAtTheLimit (const deepdocuments::Shape& shape)
{
    const auto levels = (kLimit - 16) / (std::strlen (shape.opening) + std::strlen (shape.closing));
    return deepdocuments::document (shape, levels);
}

void refuse (benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
    {
        auto document = orv::parseXmlBytes (text.data(), text.size());
        if (document != nullptr)
            state.SkipWithError ("the document was read");
        benchmark::DoNotOptimize (document);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
}

// The shape's declaration in front of "<orv>", its filler repeated up to the limit, "</orv>".
std::string declaredAtTheLimit (const declareddocuments::Shape& shape)
{
    const std::string body = "<orv></orv>";
    const auto filler = shape.filler.empty() ? std::string ("<b/>") : shape.filler;
    const auto room = kLimit - juce::jmin (kLimit, shape.declaration.size() + body.size() + 1);
    return declareddocuments::document ({ shape.name, shape.declaration, filler }, body, room / filler.size());
}

void registerAll()
{
    // 30,000 defaults as in the document that froze a host; one value of a fifth of the limit.
    for (const auto& shape : declareddocuments::shapes (30000, kLimit / 5))
        benchmark::RegisterBenchmark ((std::string ("DeclaredAtTheLimit/") + shape.name).c_str(),
                                      [text = declaredAtTheLimit (shape)] (benchmark::State& s) { refuse (s, text); })
            ->Unit (benchmark::kMicrosecond);

    for (const auto& shape : deepdocuments::shapes())
        benchmark::RegisterBenchmark ((std::string ("DeepAtTheLimit/") + shape.name).c_str(),
                                      [text = deepAtTheLimit (shape)] (benchmark::State& s) { refuse (s, text); })
            ->Unit (benchmark::kMillisecond);

    // Whole up to the end, then cut short: every element is built before the text is refused.
    const std::pair<const char*, std::string> wholeUntilTheEnd[] = {
        { "ElementsCutAtTheEnd", filled ("<a b=\"1\"/>", "</or") },
        { "NestedToTheBoundCutAtTheEnd", filled ("<a><a><a><a></a></a></a></a>", "</or") },
        { "TextCutAtTheEnd", filled ("text &amp; text ", "</or") },
        // Elements of as many attributes as one may carry, over as many names as a document may use.
        { "AttributesAndNamesToTheBoundCutAtTheEnd",
          [] {
              std::string elements;
              for (int e = 0; e < 3; ++e)
              {
                  elements += "<a";
                  for (int i = 0; i < orv::kMaxAttributes; ++i)
                      elements += " n" + std::to_string (e * orv::kMaxAttributes + i) + "=\"\"";
                  elements += "/>";
              }
              return filled (elements, "</or");
          }() },
    };
    for (const auto& [name, text] : wholeUntilTheEnd)
        benchmark::RegisterBenchmark (name, [text = text] (benchmark::State& s) { refuse (s, text); })->Unit (benchmark::kMillisecond);
}
} // namespace

int main (int argc, char** argv)
{
    registerAll();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
