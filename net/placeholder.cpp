// Keeps this library non-empty until its first real source lands; delete it then.
namespace tavo_placeholder {
int net = 0;
}
