// Both plug-ins loaded by name through the engine core, the frame they share,
// and the renderer's operation order as an engine built against it sees it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "qnError.h"
#include "qnImageLoader.h"
#include "qnKma.h"
#include "qnPluginFrame.h"
#include "qnPluginLibrary.h"
#include "qnRenderer.h"
#include "platform/win32_api.h"
#include "scratch_dir.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;

namespace {
// The factory of a library the loader has already opened, reached behind its back.
qnPluginLibrary::CreatePluginFn _factoryOfLoaded(const char* path) {
  // GetModuleHandleA only looks up a module that is already loaded and takes no reference, so the
  // caller's qnPluginLibrary must stay alive while the returned function is in use. The result is
  // null when the path is not loaded.
  HMODULE handle = GetModuleHandleA(path);
  return handle ? reinterpret_cast<qnPluginLibrary::CreatePluginFn>(GetProcAddress(handle, "createPlugin")) : nullptr;
}
}  // namespace

namespace {

// What one plug-in file must report about itself. buildInfoPattern must hold exactly two %s, since
// _expectIdentity splits it at both.
struct ExpectedIdentity {
  const char* file;
  int type;
  const char* name;
  const char* description;
  const char* buildInfoPattern;  // %s stands for the date, then the time
  int info1, info2, info3;
};

const ExpectedIdentity kPlugins[] = {
    {"qnRendererOpenGL.qnp", QN_PLUGIN_TYPE_RENDERER, "qnRendererOpenGL", "Quarnel OpenGL Renderer Plugin",
     "BUILD: [%s @ %s]", 1, 1, 0},
    {"qnImageLoaderFreeImage.qnp", QN_PLUGIN_TYPE_IMAGE_LOADER, "qnImageLoaderFreeImage",
     "Quarnel FreeImage Image Loader Plugin", "BUILD_DATE: [%s] - BUILD_TIME: [%s]", 1, 0, 0},
};

// "Feb 25 2008" (the C compiler pads a one-digit day with a blank) and "12:44:00".
bool _looksLikeBuildDate(const std::string& s) {
  static const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // The length test comes first, so the indexed reads stay inside the string. The day is tested at
  // s[5] alone, because its last digit stands there in "Feb 25 2008" as well as after a padding
  // blank at s[4].
  return s.size() == 11 && std::string(months).find(s.substr(0, 3)) % 3 == 0 && s[3] == ' ' && s[6] == ' ' &&
         std::isdigit(static_cast<unsigned char>(s[5])) && std::isdigit(static_cast<unsigned char>(s[10]));
}
bool _looksLikeBuildTime(const std::string& s) {
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[7]));
}

// Compares the fixed fields directly, then cuts the build info along its pattern, as the date and
// time change with each build. For "BUILD: [%s @ %s]" first is 8, second is 13 and between is " @
// ". In "BUILD: [Feb 25 2008 @ 12:44:00]" the date then ends at 19, the time starts at 22 and the
// tail is "]".
void _expectIdentity(const qnPlugin* plugin, const ExpectedIdentity& expected) {
  EXPECT_EQ(plugin->m_type, expected.type);
  EXPECT_STREQ(plugin->m_name, expected.name);
  EXPECT_STREQ(plugin->m_description, expected.description);
  EXPECT_EQ(plugin->m_info1, expected.info1);
  EXPECT_EQ(plugin->m_info2, expected.info2);
  EXPECT_EQ(plugin->m_info3, expected.info3);
  EXPECT_GT(std::strlen(plugin->m_author), 0u);
  EXPECT_NE(std::strchr(plugin->m_author, '@'), nullptr) << "a contact address";

  const std::string info = plugin->m_buildInfo;
  const std::string pattern = expected.buildInfoPattern;
  const size_t first = pattern.find("%s");
  const size_t second = pattern.find("%s", first + 2);
  const std::string between = pattern.substr(first + 2, second - first - 2);
  // A failed ASSERT leaves only this helper, not the test that called it. The positions found
  // further down count on this prefix having matched.
  ASSERT_EQ(info.compare(0, first, pattern, 0, first), 0) << info;
  const size_t dateEnd = info.find(between, first);
  ASSERT_NE(dateEnd, std::string::npos) << info;
  EXPECT_TRUE(_looksLikeBuildDate(info.substr(first, dateEnd - first))) << info;
  const std::string tail = pattern.substr(second + 2);
  const size_t timeStart = dateEnd + between.size();
  // Keeps the unsigned subtraction in the next check from wrapping round when the text is too
  // short.
  ASSERT_GE(info.size(), timeStart + tail.size());
  EXPECT_TRUE(_looksLikeBuildTime(info.substr(timeStart, info.size() - timeStart - tail.size()))) << info;
  EXPECT_EQ(info.substr(info.size() - tail.size()), tail);
}

}  // namespace

TEST(PluginLoading, EachPluginLoadsByNameWithItsIdentity) {
  for (const ExpectedIdentity& expected : kPlugins) {
    SCOPED_TRACE(expected.file);
    const long before = qnKma::getLiveBlockCount();
    {
      // The library has a scope of its own so that its destructor has run before the block count
      // is compared with `before` again.
      qnPluginLibrary library;
      ASSERT_EQ(library.load(expected.file), QN_RETURN_CODE_OK);
      ASSERT_NE(library.getPlugin(), nullptr);
      EXPECT_NE(std::string(library.getPath()).find(expected.file), std::string::npos);
      _expectIdentity(library.getPlugin(), expected);
      EXPECT_EQ(qnKma::getLiveBlockCount(), before + 1) << "the object lives in one qnKma block";
    }
    EXPECT_EQ(qnKma::getLiveBlockCount(), before) << "deleting the object gave its block back";
  }
}

// Calls the factory directly, next to the object the loader made for itself, to show that
// createPlugin hands out a new object on each call and not a shared one.
TEST(PluginLoading, TwoCreatePluginCallsGiveIndependentObjectsWithOneIdentity) {
  for (const ExpectedIdentity& expected : kPlugins) {
    SCOPED_TRACE(expected.file);
    qnPluginLibrary library;
    ASSERT_EQ(library.load(expected.file), QN_RETURN_CODE_OK);
    auto create = _factoryOfLoaded(library.getPath());
    ASSERT_NE(create, nullptr);
    qnPlugin* first = create();
    qnPlugin* second = create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The identity block runs from m_type to the end of m_author.
    const size_t identitySize = static_cast<size_t>(reinterpret_cast<const char*>(first->m_author + sizeof(first->m_author)) -
                                                    reinterpret_cast<const char*>(&first->m_type));
    // memcmp also compares the bytes behind each text's terminator, so leftover memory that
    // differs between the two objects would fail here even when all the texts are equal. It must
    // run before m_info1 is changed below.
    EXPECT_EQ(std::memcmp(&first->m_type, &second->m_type, identitySize), 0);
    first->m_info1 = 99;  // independent objects
    EXPECT_EQ(second->m_info1, expected.info1);
    // The loader does not know these two objects, so the test deletes them itself, and does so
    // while `library` still keeps the code of their destructors loaded.
    delete first;
    delete second;
  }
}

TEST(PluginLoading, OutOfMemoryGivesNullSilently) {
  qnPluginLibrary library;
  TraceCapture traces;
  // With 0 the very next qnKma allocation fails, and -1 turns the failing off. The setting is
  // shared by the whole process, so it is reset before the result is checked and before anything
  // else allocates.
  qnKma::setFailAfter(0);
  const QN_RETURN_CODE result = library.load("qnRendererOpenGL.qnp");
  qnKma::setFailAfter(-1);
  EXPECT_EQ(result, QN_RETURN_CODE_ERROR);
  EXPECT_FALSE(library.isLoaded());
  EXPECT_TRUE(traces.contains("could not create its plug-in object"));
}

TEST(PluginLoading, FailuresTraceAndSetTheLastError) {
  struct Case {
    const char* file;
    const char* says;
  };
  // One case for each stage of loading: finding the file, finding its factory and opening it. A
  // text that ends in a blank marks a message that goes on with the system's reason, which the
  // last check in the loop looks at.
  const Case cases[] = {
      {"qnNoSuchPlugin.qnp", "plug-in [qnNoSuchPlugin.qnp] not found."},
      {"qnTestNoFactory.qnp", "has no createPlugin export."},
      {"qnTestNotALibrary.qnp", "could not be loaded: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TraceCapture traces;
    // The last error is one shared object, so it is cleared to keep an earlier case's text from
    // satisfying the checks below.
    qnError::getInstance()->clear();
    qnPluginLibrary library;
    EXPECT_EQ(library.load(c.file), QN_RETURN_CODE_ERROR);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(traces.count(QN_TRACE_LEVEL_WARNING), 1);
    EXPECT_TRUE(traces.contains(c.says));
    char description[qnError::DESCRIPTION_SIZE];
    qnError::getInstance()->getDescription(description, sizeof(description));
    // rfind with position 0 can match only at the very start, which makes this a test for the
    // prefix.
    EXPECT_EQ(std::string(description).rfind("qnPluginLibrary: ", 0), 0u) << description;
    EXPECT_NE(std::string(description).find(c.says), std::string::npos) << description;
    EXPECT_EQ(qnError::getInstance()->getCode(), QN_RETURN_CODE_ERROR);
    if (std::string(c.says).back() == ' ') {
      // The system's account of why follows: text, not a bare error number.
      const std::string why = std::string(description).substr(std::string(description).find(c.says) + std::strlen(c.says));
      EXPECT_FALSE(why.empty()) << description;
      EXPECT_EQ(why.find("system error"), std::string::npos) << description;
    }
  }
}

// Added folders first, then QN_PLUGIN_PATH's in their order, and only files
// count; a name that holds a folder is taken as it is.
TEST(PluginLoading, SearchPlacesInOrder) {
  namespace fs = std::filesystem;
  const std::string added = qn_test::makeScratchDir("qn_plugins_added_");
  const std::string first = qn_test::makeScratchDir("qn_plugins_first_");
  const std::string second = qn_test::makeScratchDir("qn_plugins_second_");
  ASSERT_FALSE(added.empty() || first.empty() || second.empty());
  const char* name = "qnSearchProbe.qnp";
  fs::create_directory(fs::path(first) / name);  // a folder of that name is no plug-in
  std::ofstream(fs::path(second) / name) << "probe";
  std::ofstream(fs::path(added) / name) << "probe";

  // Before the file in `second` is reached, the search must pass over a folder that does not
  // exist, an empty entry between two separators, and `first`, where the name belongs to a folder.
  const std::string list = std::string("qn-no-such-folder") + QN_PATH_LIST_SEPARATOR + QN_PATH_LIST_SEPARATOR + first +
                           QN_PATH_LIST_SEPARATOR + second;
  const char* previous = std::getenv("QN_PLUGIN_PATH");
  // Copied at once, because the text getenv points to may no longer be valid after putenv.
  const std::string saved = previous ? previous : "";
  // putenv keeps the text itself: it must outlive the setting.
  static std::string setting, restore;
  // `restore` is a second string because the environment still points into `setting` while the
  // restoring text is being built.
  setting = "QN_PLUGIN_PATH=" + list;
  putenv(&setting[0]);
  EXPECT_EQ(qnPluginLibrary::findPlugin(name), second + QN_PATH_SEPARATOR + name);
  // Added after the variable was set and still searched before it, so the order comes from the
  // kind of place and not from the time it was given.
  qnPluginLibrary::addSearchDirectory(added.c_str());
  EXPECT_EQ(qnPluginLibrary::findPlugin(name), added + QN_PATH_SEPARATOR + name);
  // The added folders are static state of qnPluginLibrary and would otherwise reach into later
  // tests.
  qnPluginLibrary::clearSearchDirectories();
  restore = "QN_PLUGIN_PATH=" + saved;
  putenv(&restore[0]);

  const std::string withFolder = second + QN_PATH_SEPARATOR + name;
  EXPECT_EQ(qnPluginLibrary::findPlugin(withFolder.c_str()), withFolder);
  const std::string folderItself = first + QN_PATH_SEPARATOR + name;
  // An empty string means not found. Giving the folder explicitly does not lift the rule that only
  // files count.
  EXPECT_EQ(qnPluginLibrary::findPlugin(folderItself.c_str()), "");
  EXPECT_EQ(qnPluginLibrary::findPlugin(name), "") << "found nowhere else";
  for (const std::string& folder : {added, first, second}) fs::remove_all(folder);
}

// Calls shutdown before any startup and startup twice in a row, to show that neither operation
// depends on the state the other left.
TEST(ImageLoaderPlugin, StartupAndShutdownLogTheirLinesOnEveryCall) {
  qnPluginLibrary library;
  ASSERT_EQ(library.load("qnImageLoaderFreeImage.qnp"), QN_RETURN_CODE_OK);
  qnPlugin* loader = library.getPlugin();
  // Made after the load, so that only the lines of the four calls below are counted.
  TraceCapture traces;
  EXPECT_EQ(loader->shutdown(), QN_RETURN_CODE_OK);
  EXPECT_EQ(loader->startup(), QN_RETURN_CODE_OK);
  EXPECT_EQ(loader->startup(), QN_RETURN_CODE_OK);
  EXPECT_EQ(loader->shutdown(), QN_RETURN_CODE_OK);
  // Each shutdown gives one line and each startup two: 1 + 2 + 2 + 1 = 6. Stopping here on a wrong
  // count also protects the indexed reads below.
  ASSERT_EQ(traces.lines.size(), 6u);
  EXPECT_EQ(traces.lines[0].text, "qnImageLoaderFreeImage INFO: shutdown() ok.");
  EXPECT_EQ(traces.lines[1].text.rfind("qnImageLoaderFreeImage INFO: 3.", 0), 0u) << "FreeImage version first";
  EXPECT_EQ(traces.lines[2].text, "qnImageLoaderFreeImage INFO: startup() ok.");
  EXPECT_EQ(traces.lines[5].text, "qnImageLoaderFreeImage INFO: shutdown() ok.");
  for (const auto& line : traces.lines) EXPECT_EQ(line.level, QN_TRACE_LEVEL_INFO);
}

TEST(PluginFrame, LogFunctionsWrapTheMessageAndCutItAt1023) {
  TraceCapture traces;
  // logV takes a va_list, so this variadic lambda builds one from ordinary arguments. `outer`
  // holds a single %s, which receives the finished message.
  auto log = [](const char* outer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    qnPluginFrame::logV(QN_TRACE_LEVEL_INFO, outer, format, args);
    va_end(args);
  };
  log("qnRendererOpenGL INFO: %s", "Cube mapping supported.");
  log("qnRendererOpenGL *** WARNING ***: %s", "%d texture units, %s", 4, "no samplers");
  const std::string longText(3000, 'z');
  // The limit applies to the message alone: 3000 characters are cut to 1023, and the 29 characters
  // of the prefix come on top of that.
  log("qnImageLoaderFreeImage INFO: %s", "%s", longText.c_str());
  // The message is formatted once, which turns %% into %, and then goes in as an argument of
  // `outer`. Were it used as a format again, the single % would be read as a conversion.
  log("qnRendererOpenGL INFO: %s", "100%% sure");
  ASSERT_EQ(traces.lines.size(), 4u);
  EXPECT_EQ(traces.lines[0].text, "qnRendererOpenGL INFO: Cube mapping supported.");
  EXPECT_EQ(traces.lines[1].text, "qnRendererOpenGL *** WARNING ***: 4 texture units, no samplers");
  EXPECT_EQ(traces.lines[2].text, "qnImageLoaderFreeImage INFO: " + std::string(1023, 'z'));
  EXPECT_EQ(traces.lines[3].text, "qnRendererOpenGL INFO: 100% sure");
}

TEST(PluginFrame, IdentityTextsAreCutAndLeaveTheRestOfEachField) {
  struct Probe : qnPlugin {
    QN_RETURN_CODE startup() override { return QN_RETURN_CODE_OK; }
    QN_RETURN_CODE shutdown() override { return QN_RETURN_CODE_OK; }
  };
  Probe* probe = qnPluginFrame::create<Probe>("test", __LINE__);
  ASSERT_NE(probe, nullptr);
  // Fills the field with a visible mark. "ab" and its terminator take indexes 0 to 2, so index 3
  // is the first byte that must still hold the mark.
  std::memset(probe->m_name, '#', sizeof(probe->m_name));
  const std::string longName(400, 'n');
  const qnPluginFrame::Identity identity = {QN_PLUGIN_TYPE_RENDERER, "ab", longName.c_str(), "[%s|%s]", 7, 8, 9};
  qnPluginFrame::fillIdentity(probe, identity, "Feb 25 2008", "12:44:00");
  EXPECT_STREQ(probe->m_name, "ab");
  EXPECT_EQ(probe->m_name[3], '#') << "past the terminator the field is unchanged";
  // All 400 characters arrive, so m_description has room for at least 401 bytes.
  EXPECT_EQ(std::strlen(probe->m_description), 400u);
  EXPECT_STREQ(probe->m_buildInfo, "[Feb 25 2008|12:44:00]");
  EXPECT_EQ(probe->m_info3, 9);
  delete probe;
}

// However a plug-in object is made, its delete gives the block back to the
// allocator it came from: nothing refused, nothing left live.
TEST(PluginFrame, EveryWayOfMakingAPluginObjectPairsWithItsDelete) {
  // The constructor throws on request, so one type serves both the normal and the failing ways of
  // creation.
  struct Probe : qnPlugin {
    explicit Probe(bool fail = false) {
      if (fail) throw 42;
    }
    QN_RETURN_CODE startup() override { return QN_RETURN_CODE_OK; }
    QN_RETURN_CODE shutdown() override { return QN_RETURN_CODE_OK; }
  };
  // Listens from before the first allocation, so that an error traced by any of the deletes below
  // is counted at the end.
  TraceCapture traces;
  const long before = qnKma::getLiveBlockCount();

  qnPlugin* plain = new Probe();
  EXPECT_EQ(qnKma::getLiveBlockCount(), before + 1) << "a plain new takes a qnKma block";
  delete plain;
  qnPlugin* nothrow = new (std::nothrow) Probe();
  ASSERT_NE(nothrow, nullptr);
  delete nothrow;
  delete qnPluginFrame::create<Probe>("test", __LINE__);
  void* block = qnKma::heap_alloc(sizeof(Probe), "test", __LINE__);
  // Deleting an object made by placement new is right here only because the class's operator
  // delete returns blocks to qnKma, where this one came from.
  delete new (block) Probe();  // placement under the class's own operator new
  EXPECT_EQ(qnKma::getLiveBlockCount(), before);

  // When a constructor throws, the language itself calls the operator delete that matches the
  // operator new used; no object exists that the test could delete.
  EXPECT_THROW(new Probe(true), int);
  EXPECT_EQ(qnKma::getLiveBlockCount(), before) << "a throwing constructor's block goes back";
  qnKma::setFailAfter(0);
  // The language skips the constructor on a null block only if operator new is declared
  // non-throwing, so the class's operator must keep that declaration.
  EXPECT_EQ(new Probe(), nullptr) << "no memory: null, and no constructor";
  qnKma::setFailAfter(-1);
  EXPECT_EQ(traces.count(QN_TRACE_LEVEL_ERROR), 0) << "no block refused";
}

// The constructor here throws every time, which also proves the second half: with no memory, a
// null result instead of an exception means that the constructor was not entered.
TEST(PluginFrame, GuardedCreateGivesTheBlockBackWhenTheConstructorThrows) {
  struct Throws : qnPlugin {
    Throws() { throw 42; }
    QN_RETURN_CODE startup() override { return QN_RETURN_CODE_OK; }
    QN_RETURN_CODE shutdown() override { return QN_RETURN_CODE_OK; }
  };
  const long before = qnKma::getLiveBlockCount();
  EXPECT_THROW(qnPluginFrame::createGuarded<Throws>("test", __LINE__), int);
  EXPECT_EQ(qnKma::getLiveBlockCount(), before);
  qnKma::setFailAfter(0);
  EXPECT_EQ(qnPluginFrame::createGuarded<Throws>("test", __LINE__), nullptr);
  qnKma::setFailAfter(-1);
}
