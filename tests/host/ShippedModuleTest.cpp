#include "support/FileSystemSeams.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <set>
#include <string>

namespace
{
// The names a 64-bit ELF module defines for others: its dynamic symbols that are not references
// to another module's. Empty when the bytes are no such module.
std::set<std::string> definedDynamicSymbols (const juce::MemoryBlock& bytes)
{
    std::set<std::string> names;
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto within = [size] (size_t offset, size_t length) { return offset <= size && length <= size - offset; };

    Elf64_Ehdr header {};
    if (! within (0, sizeof (header)))
        return names;
    std::memcpy (&header, data, sizeof (header));
    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
        return names;

    const auto section = [&] (size_t index)
    {
        Elf64_Shdr s {};
        const auto offset = (size_t) header.e_shoff + index * sizeof (Elf64_Shdr);
        if (index < header.e_shnum && within (offset, sizeof (s)))
            std::memcpy (&s, data + offset, sizeof (s));
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = section (i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof (Elf64_Sym) || ! within (symbols.sh_offset, symbols.sh_size))
            continue;
        const auto strings = section (symbols.sh_link);
        if (! within (strings.sh_offset, strings.sh_size))
            continue;
        for (size_t k = 0; k < symbols.sh_size / sizeof (Elf64_Sym); ++k)
        {
            Elf64_Sym symbol {};
            std::memcpy (&symbol, data + symbols.sh_offset + k * sizeof (Elf64_Sym), sizeof (symbol));
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size)
                continue;
            const auto* name = data + strings.sh_offset + symbol.st_name;
            names.insert (std::string (name, ::strnlen (name, strings.sh_size - symbol.st_name)));
        }
    }
    return names;
}
} // namespace

// What users install carries no hooks for tests: nothing in it reads a variable of the
// environment meant for tests, or writes a file wherever one names. Tests hold the plug-in's work
// with seams of their own (tests/support/PresetWalkHold.h, tests/support/FileSystemSeams.h): no
// module defines a function that a seam stands in for, as its own hook would, nor the function
// the preset walk's weak reference looks for.
TEST (ShippedModules, CarryNoTestHooksOfTheirOwn)
{
    std::set<std::string> seams (std::begin (fsseams::kStandIns), std::end (fsseams::kStandIns));
    seams.insert ("orvPresetWalkEntered");
    const struct
    {
        const char* path;
        const char* entry; // what the module defines for its host: the sign its table was read
    } modules[] = { { ORV_VST3_PATH, "GetPluginFactory" }, { ORV_VST2_PATH, "VSTPluginMain" }, { ORV_CLAP_PATH, "clap_entry" } };
    for (const auto& [path, entry] : modules)
    {
        SCOPED_TRACE (path);
        const juce::File module (path);
        ASSERT_TRUE (module.exists());
        juce::Array<juce::File> files;
        if (module.isDirectory())
            files = module.findChildFiles (juce::File::findFiles, true, "*.so");
        else
            files.add (module);
        ASSERT_FALSE (files.isEmpty());
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
            EXPECT_EQ (text.find ("ORV_TEST_"), std::string_view::npos) << file.getFullPathName();

            const auto defined = definedDynamicSymbols (bytes);
            ASSERT_EQ (defined.count (entry), 1u) << "no entry point read from " << file.getFullPathName();
            for (const auto& name : seams)
                EXPECT_EQ (defined.count (name), 0u) << file.getFullPathName() << " defines " << name;
        }
    }
}
