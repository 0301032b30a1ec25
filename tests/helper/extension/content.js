// On the test's upload page: a click on a file field becomes a pick for Vandrel
// instead of the browser's own chooser; the delivered file is put into the field,
// which fires its change event. The frames seen are left on the page for its
// report (data-vandrel-frames on the root element).

let current = null;

function nearbyTexts(input) {
  const texts = [];
  for (const label of input.labels || []) texts.push(label.textContent.trim());
  return texts.filter((text) => text.length > 0);
}

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function record() {
  document.documentElement.dataset.vandrelFrames = JSON.stringify(current.types);
}

function deliver() {
  const transfer = new DataTransfer();
  current.files.forEach((file, index) => {
    const parts = current.chunks.filter((chunk) => chunk.file === index).map((chunk) => bytesOf(chunk.data));
    transfer.items.add(new File(parts, file.name, {type: file.type}));
  });
  current.input.files = transfer.files;
  current.input.dispatchEvent(new Event('change', {bubbles: true}));
}

document.addEventListener('click', (event) => {
  const input = event.target;
  if (!(input instanceof HTMLInputElement) || input.type !== 'file') return;
  event.preventDefault();
  const id = `pick-${Date.now()}`;
  current = {id, input, types: [], files: [], chunks: []};
  record();
  chrome.runtime.sendMessage({
    type: 'pick', v: 1, id, origin: location.origin, accept: input.accept, multiple: input.multiple,
    nearbyText: nearbyTexts(input), clickedAt: Date.now(),
  });
}, true);

chrome.runtime.onMessage.addListener((frame) => {
  if (!current) return;
  if (frame.type === 'disconnected') {
    current.types.push('disconnected');
    record();
    return;
  }
  if (frame.id !== current.id) return;
  current.types.push(frame.type);
  record();
  if (frame.type === 'result') current.files = frame.files;
  if (frame.type === 'chunk') current.chunks.push(frame);
  if (frame.type === 'end') deliver();
});

// The page has loaded: the background opens its native port now, and the page
// may click its field.
chrome.runtime.sendMessage({type: 'ready'});
document.documentElement.dataset.vandrelReady = '1';
