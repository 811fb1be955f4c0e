// The floor for presenting: a 640 x 400 window that draws one texture and
// swaps 31 times a second, with nothing else. Runs until killed.
#include <GL/freeglut.h>

#include <cstdint>
#include <vector>

namespace {
constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
// 1000 / 32 gives 31.25 ticks a second at most, since each new wait starts only inside tick.
constexpr unsigned FRAME_INTERVAL_MS = 32;  // about 31 frames a second
GLuint texture = 0;

void draw() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(0, 0);
  glTexCoord2f(1, 0); glVertex2f(WIDTH, 0);
  glTexCoord2f(1, 1); glVertex2f(WIDTH, HEIGHT);
  glTexCoord2f(0, 1); glVertex2f(0, HEIGHT);
  glEnd();
  glutSwapBuffers();
}

void tick(int) {
  glutPostRedisplay();
  // A GLUT timer fires once, so tick must arm the next one itself; without this the redraws would
  // stop after the first tick.
  glutTimerFunc(FRAME_INTERVAL_MS, tick, 0);
}
}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(WIDTH, HEIGHT);
  glutCreateWindow("bare texture loop");
  std::vector<uint32_t> pixels(WIDTH * HEIGHT, 0xFF000000u);
  for (int x = 0; x < 128; ++x) pixels[WIDTH * 8 + x] = 0xFFAAAAAAu;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without this line
  // the texture would be incomplete and the quad would be drawn untextured.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, WIDTH, HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom is HEIGHT and top is 0, so y grows downwards and the first row of pixels lands at the
  // top of the window.
  glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, WIDTH, HEIGHT);
  glutDisplayFunc(draw);
  glutTimerFunc(FRAME_INTERVAL_MS, tick, 0);
  glutMainLoop();
}
