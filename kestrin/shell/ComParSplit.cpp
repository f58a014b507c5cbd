/*
 * Splits a list text into name/value pairs. ParseComParameterList cuts the text at each item
 * separator and passes every item to SplitComParamPair, which cuts it at the first pair separator.
 */
#include "kestrin/shell/ComParSplit.h"

int SplitComParamPair(const CString& item, const CString& separator, CComParamPair* pair) {
    const int at = separator.IsEmpty() ? -1 : item.Find(separator.GetString());
    if (at < 0) {
        pair->name.Empty();
        pair->value.Empty();
        return 1;
    }
    pair->name = item.Left(at);
    pair->value = item.Mid(at + separator.GetLength());
    return 1;
}

int ParseComParameterList(const CString& value, const CString& itemSeparator, const CString& pairSeparator,
                          std::vector<CComParamPair>& pairs) {
    int start = 0;
    for (;;) {
        // An empty item separator finds nothing, so the rest of the text is one item. For example,
        // "A,1#B,2" with "#" gives "A,1", then "B,2".
        const int end = itemSeparator.IsEmpty() ? -1 : value.Find(itemSeparator.GetString(), start);
        const CString item = end < 0 ? value.Mid(start) : value.Mid(start, end - start);
        CComParamPair pair;
        SplitComParamPair(item, pairSeparator, &pair);
        pairs.push_back(pair);
        if (end < 0) return 1;
        start = end + itemSeparator.GetLength();
    }
}
