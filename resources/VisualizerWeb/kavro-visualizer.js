// The page side of the visualizer: butterchurn draws into the canvas, fed with the 1024-byte
// time-domain frames the application pushes; preset names go back over the "kavro" channel object.
(function () {
  'use strict';

  var canvas = document.getElementById('canvas');
  var visualizer = null;
  var presets = {};
  var bridge = null;
  var silence = new Uint8Array(1024).fill(128);
  var lastBytes = silence;
  var lastPushAt = 0;
  // While no frames arrive (reduce motion), the picture still settles into a newly loaded preset.
  var settleUntil = 0;
  // At most one pushed frame drawn per screen frame: on a slow (software) renderer, drawing every
  // push queued more drawing than it could do, the screen's own frames waited behind it, and the
  // picture stood still for a minute while every push was answered. A frame pushed after one was
  // drawn in this screen frame waits for the next; a newer one replaces it.
  var drawnThisFrame = false;
  var waitingBytes = null;
  // Pushed frames drawn so far (the screenshot tool waits for a number of them).
  window.kavroFramesDrawn = 0;

  function post(message) {
    if (bridge)
      bridge.postMessage(message);
  }

  function sizeCanvas() {
    var ratio = window.devicePixelRatio || 1;
    var width = Math.max(1, Math.round(window.innerWidth * ratio));
    var height = Math.max(1, Math.round(window.innerHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      if (visualizer)
        visualizer.setRendererSize(width, height);
    }
    return { width: width, height: height };
  }

  function render(bytes) {
    if (!visualizer)
      return;
    visualizer.render({ audioLevels: { timeByteArray: bytes, timeByteArrayL: bytes, timeByteArrayR: bytes } });
  }

  function idleFrame(now) {
    drawnThisFrame = false;
    if (waitingBytes) {
      var bytes = waitingBytes;
      waitingBytes = null;
      draw(bytes);
    } else if (now < settleUntil && now - lastPushAt > 250) {
      render(lastBytes);
    }
    window.requestAnimationFrame(idleFrame);
  }

  function draw(bytes) {
    if (drawnThisFrame) {
      waitingBytes = bytes;
      return;
    }
    drawnThisFrame = true;
    render(bytes);
    window.kavroFramesDrawn += 1;
  }

  function start() {
    var size = sizeCanvas();
    try {
      visualizer = window.butterchurn.default.createVisualizer(null, canvas, {
        width: size.width,
        height: size.height,
        pixelRatio: 1,
        textureRatio: 1
      });
      presets = window.butterchurnPresets.getPresets();
    } catch (error) {
      console.error('visualizer: ' + error);
      visualizer = null;
      presets = {};
      // Said where the user looks: the window stays black otherwise.
      var problem = document.getElementById('problem');
      problem.textContent = 'The visualizer cannot draw here: this system\'s graphics offer no WebGL 2.';
      problem.style.display = 'block';
    }
    window.addEventListener('resize', function () {
      sizeCanvas();
      settleUntil = performance.now() + 500;
    });
    render(silence);
    window.requestAnimationFrame(idleFrame);
    post({ name: 'presets', names: visualizer ? Object.keys(presets) : [] });
  }

  // One frame of audio: Base64 of 1024 unsigned 8-bit samples, 128 meaning silence.
  window.kavroPushPCM = function (base64) {
    var text = window.atob(base64);
    var bytes = new Uint8Array(1024);
    var count = Math.min(text.length, 1024);
    for (var i = 0; i < count; ++i)
      bytes[i] = text.charCodeAt(i);
    for (var j = count; j < 1024; ++j)
      bytes[j] = 128;
    lastBytes = bytes;
    lastPushAt = performance.now();
    draw(bytes);
  };

  window.kavroLoadPreset = function (name, blendSeconds) {
    var preset = presets[name];
    if (!visualizer || !preset)
      return;
    var blend = Number(blendSeconds) || 0;
    visualizer.loadPreset(preset, blend);
    settleUntil = performance.now() + blend * 1000 + 500;
  };

  window.kavroSetSongTitle = function (title) {
    if (visualizer)
      visualizer.launchSongTitleAnim(String(title));
  };

  if (window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      bridge = channel.objects.kavro;
      start();
    });
  } else {
    start();
  }
})();
