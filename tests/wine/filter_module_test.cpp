// The filter module as a COM server: its exports called directly and
// through Wine's regsvr32, and what registration leaves in the registry and
// in the filter categories.
#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>

#include <string>

#include "filter/class_ids.h"
#include "platform/win/com_ptr.h"
#include "platform/win/unique_handle.h"
#include "tests/support/filter_module_win.h"

namespace qv {
namespace {

using test::ClassesKeyExists;
using test::CountCategoryEntries;
using test::GuidText;
using test::ReadClassesValue;
using win::ComPtr;

// The module's filter classes as registration leaves them.
struct RegisteredClass {
    // Expected in two places: as the default value of the class key and as the name of the entry
    // in the category.
    const wchar_t* name;
    const GUID* classId;
    const GUID* category;
};
const RegisteredClass kClasses[] = {
    {kSinkFilterName, &CLSID_QuorvellineSink, &CLSID_LegacyAmFilterCategory},
    {kCameraFilterName, &CLSID_QuorvellineCamera, &CLSID_VideoInputDeviceCategory},
};

// Cuts each wide character to one byte, so it suits only trace and failure text, where ASCII names
// and paths stay readable.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The path ends without a backslash, so callers append the subkey themselves, as in key +
// "\\InprocServer32".
std::wstring ClassKey(const RegisteredClass& entry) { return L"CLSID\\" + GuidText(*entry.classId); }

// Runs a program of the system folder and gives its exit code, or -1.
long RunSystemProgram(const std::wstring& program, const std::wstring& arguments) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    const std::wstring path = std::wstring(folder) + L"\\" + program;
    // The program path is repeated in quotes because a program takes the first word of its command
    // line as its own name, and a path with spaces would otherwise split. The string is not const
    // because CreateProcessW may write into the buffer it is given.
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return -1;
    // Both handles belong to the caller after CreateProcessW, so they get owners before the next
    // return.
    win::UniqueHandle process(info.hProcess);
    win::UniqueHandle thread(info.hThread);
    // A program still running after 60 seconds gives -1, the same answer as one that did not
    // start.
    if (WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    return static_cast<long>(code);
}

class FilterModuleTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may call the module's
    // exports without checking for it again.
    void SetUp() override {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_module.Loaded());
    }

    void ExpectRegistered() {
        for (const RegisteredClass& entry : kClasses) {
            SCOPED_TRACE(Narrow(entry.name));
            const std::wstring key = ClassKey(entry);
            // A null value name asks for the default value of the key.
            EXPECT_EQ(ReadClassesValue(key, nullptr), entry.name);
            bool found = false;
            const std::wstring server = ReadClassesValue(key + L"\\InprocServer32", nullptr, &found);
            EXPECT_TRUE(found);
            // Windows paths ignore case, so the registered path may differ from the loaded one in
            // case alone.
            EXPECT_EQ(_wcsicmp(server.c_str(), m_module.LoadedPath().c_str()), 0)
                << Narrow(server);
            EXPECT_EQ(ReadClassesValue(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
            // Exactly one entry: a second registration that added instead of replacing would give
            // 2 here.
            EXPECT_EQ(CountCategoryEntries(*entry.category, entry.name, *entry.classId), 1);

            ComPtr<IBaseFilter> filter;
            ASSERT_EQ(CoCreateInstance(*entry.classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       filter.PutVoid()),
                      S_OK);
            // Detach takes the reference out of the pointer so that it is released once, by hand,
            // and its count can be read. Zero means that creating the filter through COM left no
            // other reference behind.
            EXPECT_EQ(filter.Detach()->Release(), 0u);
        }
    }

    // The counterpart of ExpectRegistered: keys, category entry and creation through COM must all
    // be gone, since each could survive alone.
    void ExpectUnregistered() {
        for (const RegisteredClass& entry : kClasses) {
            SCOPED_TRACE(Narrow(entry.name));
            const std::wstring key = ClassKey(entry);
            EXPECT_FALSE(ClassesKeyExists(key + L"\\InprocServer32"));
            EXPECT_FALSE(ClassesKeyExists(key));
            EXPECT_EQ(CountCategoryEntries(*entry.category, entry.name, *entry.classId), 0);
            ComPtr<IBaseFilter> filter;
            EXPECT_TRUE(FAILED(CoCreateInstance(*entry.classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                filter.PutVoid())));
            EXPECT_FALSE(filter);
        }
    }

    // Members are built in this order and destroyed in reverse, so COM is initialised before the
    // module is loaded and is still there when the module goes.
    test::ComScope m_com;
    test::FilterModule m_module;
};

TEST_F(FilterModuleTest, UnknownClassGivesNoObject) {
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Starts as a non-null value so that the check for null below proves the call cleared it.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(m_module.GetClassObject(unknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // A refused request must not count as use of the module.
    EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
}

// Follows the reference counts through a whole life of the sink. Every interface taken from it has
// to be given back before the last Release, or the expected zero would not come.
TEST_F(FilterModuleTest, FactoryMakesTheSinkAndCountsItsLife) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(m_module.GetClassObject(CLSID_QuorvellineSink, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IUnknown> wrongInterface;
    EXPECT_EQ(m_module.GetClassObject(CLSID_QuorvellineSink, IID_IBaseFilter, wrongInterface.PutVoid()), E_NOINTERFACE);

    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);
    ComPtr<IBaseFilter> aggregated;
    auto* outer = reinterpret_cast<IUnknown*>(factory.Get());  // never called: refused before use
    // Any non-null outer object asks for aggregation, so the factory itself can stand in for one.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IBaseFilter, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(aggregated);

    ComPtr<IBaseFilter> sink;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, sink.PutVoid()), S_OK);
    // The factory is gone with this release, so the S_FALSE that follows can come only from the
    // living sink.
    EXPECT_EQ(factory.Detach()->Release(), 0u);
    EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE);

    CLSID classId{};
    EXPECT_EQ(sink->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_QuorvellineSink);

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(sink->EnumPins(pins.Put()), S_OK);
    IPin* fetched[2] = {};
    ULONG count = 0;
    // Two pins are asked for and one is delivered: S_FALSE with a count of 1 shows that the sink
    // has a single pin.
    EXPECT_EQ(pins->Next(2, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 1u);
    ComPtr<IPin> input;
    // Next hands over a reference of its own, so the pointer adopts it instead of adding another.
    input.Attach(fetched[0]);
    // Starts with the opposite direction, so a call that wrote nothing would fail the check.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(input->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    // An enumerator or a pin may keep its filter alive, so both go before the final count.
    pins.Reset();
    input.Reset();

    ComPtr<IAMFilterMiscFlags> flags = sink.As<IAMFilterMiscFlags>(IID_IAMFilterMiscFlags);
    ASSERT_TRUE(flags);
    // The value 1 is AM_FILTER_MISC_FLAGS_IS_RENDERER, by which a filter graph knows a filter that
    // ends a stream.
    EXPECT_EQ(flags->GetMiscFlags(), 1u);
    flags.Reset();

    ComPtr<IDispatch> dispatch = sink.As<IDispatch>(IID_IDispatch);
    ASSERT_TRUE(dispatch);
    UINT typeInfoCount = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&typeInfoCount), S_OK);
    EXPECT_EQ(typeInfoCount, 1u);
    // The interface argument of Invoke is reserved and has to be IID_NULL. Any other is refused,
    // so the null arguments after it do not matter.
    EXPECT_EQ(dispatch->Invoke(1, IID_IBaseFilter, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    dispatch.Reset();

    ComPtr<IPersist> persist = sink.As<IPersist>(IID_IPersist);
    EXPECT_TRUE(persist);
    persist.Reset();

    EXPECT_EQ(sink.Detach()->Release(), 0u);
    EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
}

TEST_F(FilterModuleTest, ExportsRegisterOnceAndRemove) {
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    ASSERT_EQ(m_module.RegisterServer(), S_OK);  // replaces, never duplicates
    ExpectRegistered();
    ASSERT_EQ(m_module.UnregisterServer(), S_OK);
    ExpectUnregistered();
    EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
}

TEST_F(FilterModuleTest, CameraRegistersItselfThroughMovieSetup) {
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    const RegisteredClass& camera = kClasses[1];
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(*camera.classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()),
              S_OK);
    ComPtr<IAMovieSetup> setup = filter.As<IAMovieSetup>(IID_IAMovieSetup);
    ASSERT_TRUE(setup);
    // Removes the camera alone: its category entry and key go while the sink's entry still counts
    // 1.
    EXPECT_EQ(setup->Unregister(), S_OK);
    EXPECT_EQ(CountCategoryEntries(*camera.category, camera.name, *camera.classId), 0);
    EXPECT_FALSE(ClassesKeyExists(ClassKey(camera)));
    EXPECT_EQ(CountCategoryEntries(*kClasses[0].category, kClasses[0].name, *kClasses[0].classId), 1);
    // The object was made before its key was removed, and it can write the registration again
    // without being created anew.
    EXPECT_EQ(setup->Register(), S_OK);
    setup.Reset();
    EXPECT_EQ(filter.Detach()->Release(), 0u);
    ExpectRegistered();
    // The registry outlives the test, so the registration is taken back for the tests that follow.
    ASSERT_EQ(m_module.UnregisterServer(), S_OK);
}

TEST_F(FilterModuleTest, Regsvr32RegistersAndRemoves) {
    // The /s switch keeps regsvr32 from showing a message box, which would hold up the wait in
    // RunSystemProgram. The registration is written by another process, so what is found
    // afterwards comes from the registry.
    ASSERT_EQ(RunSystemProgram(L"regsvr32.exe", L"/s \"" + m_module.Path() + L"\""), 0);
    ExpectRegistered();
    ASSERT_EQ(RunSystemProgram(L"regsvr32.exe", L"/u /s \"" + m_module.Path() + L"\""), 0);
    ExpectUnregistered();
}

}  // namespace
}  // namespace qv
