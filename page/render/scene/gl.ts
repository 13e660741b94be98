// The WebGL side of the scene: one program, one vertex buffer, the textures, and the two ways of
// drawing a frame's quads. `drawEach` issues one draw per quad with its six vertices uploaded for
// it; `drawBatched` uploads the frame once and draws each run of consecutive quads that share
// texture, blend and scissor with one call. Both give the same pixels: the same triangles reach
// the same state in the same order.
import { PICKER_BAND_HEIGHT_PX, ROTATION_TOP_PX, SCREEN_HEIGHT_PX, SCREEN_WIDTH_PX } from "../geometry";
import { Blend, FLOATS_PER_QUAD, type QuadList, type TextureSize } from "./graph";

const VERTEX_SHADER = `
attribute vec2 position;
attribute vec2 uv;
attribute vec4 color;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  gl_Position = vec4(position.x / 640.0 - 1.0, 1.0 - position.y / 360.0, 0.0, 1.0);
  vUv = uv;
  vColor = color;
}`;

const FRAGMENT_SHADER = `
precision mediump float;
uniform sampler2D atlas;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  gl_FragColor = texture2D(atlas, vUv) * vColor;
}`;

const BYTES_PER_VERTEX = 32;
const VERTICES_PER_QUAD = 6;
// The picker band in the canvas's bottom-up coordinates, in game-screen pixels.
const SCISSOR = [
  0,
  SCREEN_HEIGHT_PX - ROTATION_TOP_PX - PICKER_BAND_HEIGHT_PX,
  SCREEN_WIDTH_PX,
  PICKER_BAND_HEIGHT_PX,
] as const;

export interface DrawStats {
  drawCalls: number;
}

export class SceneGl {
  readonly sizes = new Map<number, TextureSize>();
  private readonly textures = new Map<number, WebGLTexture>();
  private readonly buffer: WebGLBuffer;
  private boundTexture = -1;
  private blend: number = -1;
  private scissor = -1;
  // The picker band in the canvas's own pixels: a canvas smaller than the game screen (scaled up
  // to it by the page's style) draws the same picture at its resolution.
  private readonly scissorBox: [number, number, number, number];

  private constructor(readonly gl: WebGLRenderingContext) {
    this.buffer = gl.createBuffer()!;
    const scale = gl.drawingBufferWidth / SCREEN_WIDTH_PX;
    this.scissorBox = SCISSOR.map((value) => Math.round(value * scale)) as [number, number, number, number];
  }

  // Fails with the texts the page reports for a background that cannot start. The drawing
  // buffer is kept: where WebKit paints the page into one picture (no accelerated compositing),
  // it takes the canvas from it, and without it a frame drawn alone would show the frame before.
  static create(canvas: HTMLCanvasElement): SceneGl {
    const gl = canvas.getContext("webgl", {
      alpha: false,
      antialias: false,
      depth: false,
      stencil: false,
      preserveDrawingBuffer: true,
    });
    if (gl === null) throw new Error("Original menu background requires WebGL");
    const scene = new SceneGl(gl);
    scene.setUp();
    return scene;
  }

  private compile(type: number, source: string): WebGLShader {
    const { gl } = this;
    const shader = gl.createShader(type)!;
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      throw new Error(gl.getShaderInfoLog(shader) || "Background shader failed");
    }
    return shader;
  }

  private setUp(): void {
    const { gl } = this;
    const program = gl.createProgram()!;
    gl.attachShader(program, this.compile(gl.VERTEX_SHADER, VERTEX_SHADER));
    gl.attachShader(program, this.compile(gl.FRAGMENT_SHADER, FRAGMENT_SHADER));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      throw new Error(gl.getProgramInfoLog(program) || "Background program failed");
    }
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    const attribute = (name: string, size: number, byteOffset: number): void => {
      const location = gl.getAttribLocation(program, name);
      gl.enableVertexAttribArray(location);
      gl.vertexAttribPointer(location, size, gl.FLOAT, false, BYTES_PER_VERTEX, byteOffset);
    };
    attribute("position", 2, 0);
    attribute("uv", 2, 8);
    attribute("color", 4, 16);
    gl.uniform1i(gl.getUniformLocation(program, "atlas"), 0);
    gl.enable(gl.BLEND);
    gl.clearColor(0, 0, 0, 1);
    this.upload(0, new Uint8Array([255, 255, 255, 255]), 1, 1);
  }

  private upload(id: number, pixels: Uint8Array | HTMLCanvasElement, width: number, height: number): void {
    const { gl } = this;
    const texture = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    if (pixels instanceof Uint8Array) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    } else {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    }
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    this.textures.set(id, texture);
    this.sizes.set(id, { width, height });
    this.boundTexture = -1;
  }

  // A texture cut from a decoded image: the crop is copied into a canvas of exactly its size.
  addTexture(id: number, image: CanvasImageSource, x: number, y: number, width: number, height: number): void {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d")!.drawImage(image, x, y, width, height, 0, 0, width, height);
    this.upload(id, canvas, width, height);
  }

  private state(quads: QuadList, i: number): void {
    const { gl } = this;
    const texture = quads.texture[i]!;
    if (texture !== this.boundTexture) {
      gl.bindTexture(gl.TEXTURE_2D, this.textures.get(texture)!);
      this.boundTexture = texture;
    }
    const blend = quads.blend[i]!;
    if (blend !== this.blend) {
      // The destination alpha always takes the source alpha.
      if (blend === Blend.ReverseSubtract) {
        gl.blendEquationSeparate(gl.FUNC_REVERSE_SUBTRACT, gl.FUNC_ADD);
        gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE, gl.ONE, gl.ZERO);
      } else if (blend === Blend.Additive) {
        gl.blendEquation(gl.FUNC_ADD);
        gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE, gl.ONE, gl.ZERO);
      } else {
        gl.blendEquation(gl.FUNC_ADD);
        gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ZERO);
      }
      this.blend = blend;
    }
    const scissor = quads.scissor[i]!;
    if (scissor !== this.scissor) {
      if (scissor === 1) {
        gl.enable(gl.SCISSOR_TEST);
        gl.scissor(...this.scissorBox);
      } else {
        gl.disable(gl.SCISSOR_TEST);
      }
      this.scissor = scissor;
    }
  }

  private clear(): void {
    const { gl } = this;
    // The clear must reach the whole canvas, whatever the last quad left the scissor at.
    gl.disable(gl.SCISSOR_TEST);
    this.scissor = 0;
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  drawEach(quads: QuadList): DrawStats {
    const { gl } = this;
    this.clear();
    for (let i = 0; i < quads.count; i += 1) {
      this.state(quads, i);
      gl.bufferData(
        gl.ARRAY_BUFFER,
        quads.vertices.subarray(i * FLOATS_PER_QUAD, (i + 1) * FLOATS_PER_QUAD),
        gl.STREAM_DRAW,
      );
      gl.drawArrays(gl.TRIANGLES, 0, VERTICES_PER_QUAD);
    }
    return { drawCalls: quads.count };
  }

  drawBatched(quads: QuadList): DrawStats {
    const { gl } = this;
    this.clear();
    if (quads.count === 0) return { drawCalls: 0 };
    gl.bufferData(gl.ARRAY_BUFFER, quads.vertices.subarray(0, quads.count * FLOATS_PER_QUAD), gl.STREAM_DRAW);
    let drawCalls = 0;
    let start = 0;
    for (let i = 1; i <= quads.count; i += 1) {
      const same =
        i < quads.count &&
        quads.texture[i] === quads.texture[start] &&
        quads.blend[i] === quads.blend[start] &&
        quads.scissor[i] === quads.scissor[start];
      if (same) continue;
      this.state(quads, start);
      gl.drawArrays(gl.TRIANGLES, start * VERTICES_PER_QUAD, (i - start) * VERTICES_PER_QUAD);
      drawCalls += 1;
      start = i;
    }
    return { drawCalls };
  }
}
