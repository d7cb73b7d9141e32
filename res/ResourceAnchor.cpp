// The resource library needs one object of its own; the resources themselves are generated.
namespace corvala_res {
int anchor = 0;
}
