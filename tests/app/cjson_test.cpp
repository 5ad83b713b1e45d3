// The cJSON functions are present in the process: resolved by name at run
// time (nothing here references them at link time), they come from the cJSON
// library and work; the program itself is linked against that library.
#include <cjson/cJSON.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstring>
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

template <typename Function>
Function* resolve(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

TEST(CJson, FunctionsResolveFromTheCJsonLibrary)
{
    // The first and last of the library's functions by name, and a few the
    // update reply would need.
    const char* const names[] = {"cJSON_AddArrayToObject", "cJSON_malloc",       "cJSON_Parse",
                                 "cJSON_Delete",           "cJSON_GetObjectItem", "cJSON_Print",
                                 "cJSON_Version",          "cJSON_free"};
    for (const char* name : names) {
        void* address = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(address, nullptr) << name;
        Dl_info info;
        ASSERT_NE(dladdr(address, &info), 0) << name;
        EXPECT_NE(std::strstr(info.dli_fname, "libcjson"), nullptr) << name << " from " << info.dli_fname;
    }
}

TEST(CJson, ResolvedFunctionsParseAnUpdateReply)
{
    auto parse = resolve<decltype(cJSON_Parse)>("cJSON_Parse");
    auto getItem = resolve<decltype(cJSON_GetObjectItem)>("cJSON_GetObjectItem");
    auto release = resolve<decltype(cJSON_Delete)>("cJSON_Delete");
    auto version = resolve<decltype(cJSON_Version)>("cJSON_Version");
    ASSERT_TRUE(parse && getItem && release && version);
    EXPECT_NE(std::string(version()), "");

    cJSON* root = parse(R"({"data": {"updateVersion": "2.1.0", "updateInfo": "faster previews"}})");
    ASSERT_NE(root, nullptr);
    const cJSON* data = getItem(root, "data");
    ASSERT_NE(data, nullptr);
    const cJSON* updateVersion = getItem(data, "updateVersion");
    ASSERT_NE(updateVersion, nullptr);
    ASSERT_NE(updateVersion->valuestring, nullptr);
    EXPECT_STREQ(updateVersion->valuestring, "2.1.0");
    EXPECT_EQ(getItem(data, "missing"), nullptr);
    release(root);

    EXPECT_EQ(parse("{\"data\": "), nullptr) << "a cut-off reply does not parse";
}

TEST(CJson, ProgramLoadsTheCJsonLibrary)
{
    // The dynamic loader lists what it maps for the program and stops before
    // main runs.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMIVEX_PROGRAM_PATH), QStringList());
    ASSERT_TRUE(program.waitForFinished(20000)) << LUMIVEX_PROGRAM_PATH;
    const QString loaded = QString::fromLocal8Bit(program.readAllStandardOutput());
    EXPECT_TRUE(loaded.contains(QStringLiteral("libcjson"))) << loaded.toStdString();
}

} // namespace
