/* The library the dynamic-loading tests load: plain C exports. */

#define XW_EXPORT __attribute__((visibility("default")))

XW_EXPORT int xwtest_add(int a, int b)
{
    return a + b;
}

XW_EXPORT const char* xwtest_name(void)
{
    return "xwtest";
}
