/*
 * Tests the class records, the exception base, the string array and the linked list. Two small
 * local classes supply the records: one can be created from its record and one cannot, and they
 * sit on separate branches below CObject. The container tests build a short sequence, change it
 * step by step and compare what remains, so their steps depend on the order they are written in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classlib/collections.h"
#include "platform/classlib/exception.h"

namespace {

class CTestException : public CException {
    // CreateObject makes the object with no arguments, so the base's default applies and
    // auto-delete is on.
    DECLARE_DYNCREATE(CTestException)
    using CException::CException;
};
IMPLEMENT_DYNCREATE(CTestException, CException)

class CTestObject : public CObject {
    DECLARE_DYNAMIC(CTestObject)
};
IMPLEMENT_DYNAMIC(CTestObject, CObject)

TEST(RuntimeClass, KnowsItsNameAndBasesAndCreatesWhatMayBeCreated) {
    // Lives on the stack, so auto-delete is turned off.
    CTestException exception(FALSE);
    const CObject& object = exception;
    EXPECT_STREQ(object.GetRuntimeClass()->m_lpszClassName, "CTestException");
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CTestException)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(object.IsKindOf(RUNTIME_CLASS(CTestObject)));
    EXPECT_FALSE(CTestObject().IsKindOf(RUNTIME_CLASS(CException)));

    CObject* made = RUNTIME_CLASS(CTestException)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CTestException)));
    static_cast<CException*>(made)->Delete();  // made on the heap: auto-delete
    EXPECT_EQ(RUNTIME_CLASS(CTestObject)->CreateObject(), nullptr);

    // A class's own record and its base's, as another library reaches them.
    EXPECT_EQ(CTestException::GetThisClass(), RUNTIME_CLASS(CTestException));
    EXPECT_EQ(CTestException::_GetBaseClass(), RUNTIME_CLASS(CException));
    EXPECT_EQ(CException::_GetBaseClass(), RUNTIME_CLASS(CObject));
    EXPECT_EQ(CObject::_GetBaseClass(), nullptr);
}

TEST(Exception, BaseHasNoTextAndShowsNothing) {
    CException exception(FALSE);
    // Filled beforehand, like help below, so that a call that wrote nothing would be noticed.
    char buffer[8] = "stale";
    UINT help = 7;
    EXPECT_FALSE(exception.GetErrorMessage(buffer, sizeof buffer, &help));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(help, 0u);
    EXPECT_EQ(exception.ReportError(), 0);
    exception.Delete();  // not auto-delete: stays alive (ASan would report a bad delete)
}

TEST(StringArray, AddsReadsAndRemoves) {
    CStringArray names;
    EXPECT_EQ(names.Add("A4"), 0);
    EXPECT_EQ(names.Add("Letter"), 1);
    names.Add("Legal");
    names.RemoveAt(1);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0], "A4");
    EXPECT_EQ(names.GetAt(1), "Legal");
    // Two items remain and the index is 1, so the count of 10 is cut to 1.
    names.RemoveAt(1, 10);  // a count past the end removes to the end
    EXPECT_EQ(names.GetSize(), 1);
    names.RemoveAll();
    EXPECT_TRUE(names.IsEmpty());
}

std::vector<int> forward(const CList<int>& list) {
    std::vector<int> out;
    // GetNext returns the item at the position and moves the position on; it turns null after the
    // tail, which ends the loop.
    for (POSITION at = list.GetHeadPosition(); at != nullptr;) out.push_back(list.GetNext(at));
    return out;
}

TEST(List, WalksByPositionAndRemovesWhereItIsTold) {
    CList<int> list;
    list.AddTail(2);
    // The position is kept through the insertions that follow and must still name the 3 when
    // RemoveAt uses it.
    const POSITION three = list.AddTail(3);
    list.AddHead(1);
    list.InsertAfter(three, 5);
    // Find gives the position of the 5, so the 4 lands between 3 and 5.
    list.InsertBefore(list.Find(5), 4);
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2, 3, 4, 5}));

    std::vector<int> backward;
    for (POSITION at = list.GetTailPosition(); at != nullptr;) backward.push_back(list.GetPrev(at));
    EXPECT_EQ(backward, (std::vector<int>{5, 4, 3, 2, 1}));

    list.RemoveAt(three);
    EXPECT_EQ(list.RemoveHead(), 1);
    EXPECT_EQ(list.RemoveTail(), 5);
    // 3 was removed by position, then 1 and 5 from the ends, which leaves 2 and 4.
    EXPECT_EQ(forward(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(list.Find(3), nullptr);
    list.SetAt(list.GetHeadPosition(), 7);
    EXPECT_EQ(list.GetHead(), 7);
    EXPECT_EQ(list.GetCount(), 2);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

}  // namespace
