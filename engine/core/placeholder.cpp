// Keeps this library non-empty until the core lands.
namespace tavo_placeholder {
int engine = 0;
}
