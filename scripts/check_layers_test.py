#!/usr/bin/env python3
"""Shows that check_layers.py names each kind of fault: it runs the check on a small tree laid out
like the project's, first as it is (no fault), then with one fault put in at a time.

    python3 scripts/check_layers_test.py
"""
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"

# Each floor's library includes a header of the floor below and links its library, as the real
# tree does; the kit reads a generated header and a header beside its source.
TREE = {
    "CMakeLists.txt": """
        include(cmake/Targets.cmake)
        foreach(folder eq engine resources core uikit eqeditor browser editor plugin tests)
            add_subdirectory(${folder})
        endforeach()
        """,
    "cmake/Targets.cmake": """
        function(orv_add_library name)
            cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
            add_library(${name} STATIC ${arg_SOURCES})
            target_link_libraries(${name} PUBLIC orv_juce_headers ${arg_LINKS})
        endfunction()
        function(orv_link_one target dependency)
            target_link_libraries(${target} PRIVATE ${dependency})
        endfunction()
        add_library(orv_juce_headers INTERFACE)
        """,
    "eq/CMakeLists.txt": "orv_add_library(orv_eq)\n",
    "eq/Filter.h": "#pragma once\n#include <cmath>\n",
    "engine/CMakeLists.txt": "orv_add_library(orv_engine LINKS orv_eq)\n",
    "engine/Reverb.h": '#pragma once\n#include "eq/Filter.h"\n',
    "resources/CMakeLists.txt": """
        juce_add_binary_data(orv_ui_data HEADER_NAME OrvUiData.h NAMESPACE OrvUiData SOURCES a.png)
        """,
    "core/CMakeLists.txt": """
        set(core_links orv_engine)
        list(APPEND core_links orv_eq)
        orv_add_library(orv_core LINKS ${core_links})
        """,
    "core/Processor.h": '#pragma once\n#include "engine/Reverb.h"\n',
    "uikit/CMakeLists.txt": "orv_add_library(orv_uikit LINKS orv_core orv_ui_data)\n",
    "uikit/LookAndFeel.h": '#pragma once\n#include "core/Processor.h"\n#include <OrvUiData.h>\n',
    "uikit/widgets/Knob.h": '#pragma once\n#include "uikit/LookAndFeel.h"\n',
    "uikit/widgets/Knob.cpp": '#include "Knob.h"\n#include <vector>\n',
    "eqeditor/CMakeLists.txt": "orv_add_library(orv_eqeditor LINKS orv_uikit orv_eq)\n",
    "eqeditor/CurveView.h": '#pragma once\n#include "uikit/widgets/Knob.h"\n',
    "browser/CMakeLists.txt": "orv_add_library(orv_browser LINKS orv_uikit orv_core)\n",
    "browser/PresetList.h": '#pragma once\n#include "uikit/widgets/Knob.h"\n',
    "editor/CMakeLists.txt": "orv_add_library(orv_editor LINKS orv_uikit orv_eqeditor orv_browser)\n",
    "editor/MainWindow.h": '#pragma once\n#include "eqeditor/CurveView.h"\n#include "browser/PresetList.h"\n',
    "plugin/CMakeLists.txt": """
        juce_add_plugin(ORV-Nimbra FORMATS VST3 VST PRODUCT_NAME "ORV-Nimbra")
        add_library(orv_editor_factory OBJECT Factory.cpp)
        target_link_libraries(orv_editor_factory PRIVATE orv_editor)
        target_sources(ORV-Nimbra INTERFACE $<TARGET_OBJECTS:orv_editor_factory>)
        target_link_libraries(ORV-Nimbra PRIVATE orv_core orv_editor juce::juce_audio_utils)
        """,
    "plugin/Factory.cpp": '#include "editor/MainWindow.h"\n',
    "tests/CMakeLists.txt": """
        add_executable(orv_tests Test.cpp)
        target_link_libraries(orv_tests PRIVATE ORV-Nimbra orv_editor GTest::gtest)
        """,
    "tests/support/Helper.h": '#pragma once\n#include "editor/MainWindow.h"\n',
}


class CheckLayers(unittest.TestCase):
    def run_check(self, changes=None, appended=None):
        """Writes the tree with the given files replaced (or lines appended), runs the check on it
        and gives its exit code and printed lines."""
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            files = {path: textwrap.dedent(text).lstrip() for path, text in TREE.items()}
            for path, text in (changes or {}).items():
                files[path] = textwrap.dedent(text).lstrip()
            for path, text in (appended or {}).items():
                files[path] = files.get(path, "") + textwrap.dedent(text).lstrip()
            for path, text in files.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text, encoding="utf-8")
            result = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True,
                                    check=False)
        self.assertEqual(result.stderr, "")
        return result.returncode, result.stdout.splitlines()

    def assertNamesFaults(self, expected, **tree_changes):
        code, lines = self.run_check(**tree_changes)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines[:-1], expected)
        self.assertTrue(lines[-1].startswith(f"{len(expected)} dependencies point up"), lines[-1])

    def test_a_tree_that_points_down_passes(self):
        self.assertEqual(self.run_check(), (0, []))

    def test_an_include_of_a_higher_floor_is_named(self):
        self.assertNamesFaults(
            ["core/Processor.h includes editor/MainWindow.h: editor stands above core"],
            appended={"core/Processor.h": '#include "editor/MainWindow.h"\n'})

    def test_an_include_across_one_floor_is_named(self):
        self.assertNamesFaults(
            ["browser/PresetList.h includes eqeditor/CurveView.h: eqeditor stands beside browser, on the same floor"],
            appended={"browser/PresetList.h": '#include "eqeditor/CurveView.h"\n'})

    def test_an_include_of_a_test_helper_is_named(self):
        self.assertNamesFaults(
            ["uikit/widgets/Knob.cpp includes tests/support/Helper.h: tests stands above every library"],
            appended={"uikit/widgets/Knob.cpp": '#include "tests/support/Helper.h"\n'})

    def test_an_include_that_cannot_be_placed_is_a_fault(self):
        self.assertNamesFaults(
            ['engine/Reverb.h includes "nowhere/Thing.h", which is no file of the tree and no header the build '
             'generates: cannot place it',
             'engine/Reverb.h includes "Missing.h", which is no file of the tree and no header the build '
             'generates: cannot place it'],
            appended={"engine/Reverb.h": '#include "nowhere/Thing.h"\n#include "Missing.h"\n'})

    def test_a_generated_header_of_a_higher_floor_is_named(self):
        self.assertNamesFaults(
            ["eq/Filter.h includes OrvUiData.h: resources stands above eq"],
            appended={"eq/Filter.h": "#include <OrvUiData.h>\n"})

    def test_an_upward_link_through_a_variable_is_named(self):
        self.assertNamesFaults(
            ["core/CMakeLists.txt:3: orv_core links orv_editor: editor stands above core"],
            changes={"core/CMakeLists.txt": """
                set(core_links orv_engine)
                list(APPEND core_links orv_editor)
                orv_add_library(orv_core LINKS ${core_links})
                """})

    def test_an_upward_link_inside_a_generator_expression_is_named(self):
        self.assertNamesFaults(
            ["engine/CMakeLists.txt:2: orv_engine links orv_core: core stands above engine"],
            appended={"engine/CMakeLists.txt": "target_link_libraries(orv_engine PRIVATE $<$<CONFIG:Debug>:orv_core>)\n"})

    def test_upward_objects_in_the_sources_are_named(self):
        self.assertNamesFaults(
            ["uikit/CMakeLists.txt:2: orv_uikit links orv_browser: browser stands above uikit"],
            appended={"uikit/CMakeLists.txt": "target_sources(orv_uikit PRIVATE $<TARGET_OBJECTS:orv_browser>)\n"})

    def test_an_upward_link_set_as_a_property_is_named(self):
        self.assertNamesFaults(
            ["core/CMakeLists.txt:5: orv_core links orv_uikit: uikit stands above core"],
            appended={"core/CMakeLists.txt": """
                string(CONCAT kit_library orv_ "uikit")
                set_property(TARGET orv_core APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${kit_library})
                """})

    def test_an_upward_link_made_in_a_function_is_named_where_the_function_is_called(self):
        self.assertNamesFaults(
            ["eq/CMakeLists.txt:2: orv_eq links orv_engine: engine stands above eq"],
            appended={"eq/CMakeLists.txt": "orv_link_one(orv_eq orv_engine)\n"})

    def test_a_link_to_a_test_program_is_named(self):
        self.assertNamesFaults(
            ["editor/CMakeLists.txt:2: orv_editor links orv_tests: tests stands above every library"],
            appended={"editor/CMakeLists.txt": "target_link_libraries(orv_editor PRIVATE orv_tests)\n"})

    def test_a_link_to_a_project_target_nothing_makes_is_a_fault(self):
        self.assertNamesFaults(
            ["core/CMakeLists.txt:2: orv_core links orv_nowhere, which no CMakeLists.txt of the project makes: "
             "cannot place it"],
            changes={"core/CMakeLists.txt": """
                set(core_links orv_engine orv_nowhere)
                orv_add_library(orv_core LINKS ${core_links})
                """})

    def test_a_library_in_a_folder_on_no_floor_is_a_fault(self):
        self.assertNamesFaults(
            ["extras/CMakeLists.txt makes orv_extras, but extras/ is on no floor: cannot place it"],
            changes={"extras/CMakeLists.txt": "orv_add_library(orv_extras LINKS orv_core)\n"},
            appended={"CMakeLists.txt": "add_subdirectory(extras)\n"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
