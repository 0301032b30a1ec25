// A test extension for the end-to-end tests. Its manifest carries a fixed public
// key (the private half was thrown away), so its id is known in advance.
//
// config.json beside this file, written by the test, chooses what it does:
// - {"port": N}: on start it talks to the native host "app.vandrel.browser" as a
//   page would and posts one report to the test at http://127.0.0.1:N/report;
// - {"mode": "page"}: it relays between the host and the upload page's content
//   script (content.js), as the real extension does: the native port opens when a
//   page loads (hello) and stays open; picks go out, the frames of each request
//   come back to the tab that asked.

const HOST = 'app.vandrel.browser';
const frames = [];
let disconnected = null;
let wake = () => {};

function ofId(id) {
  return frames.filter((frame) => frame.id === id);
}

// Resolves true once the condition holds, false when the host went away or time ran out.
async function until(condition, milliseconds = 20000) {
  const deadline = Date.now() + milliseconds;
  while (!condition()) {
    if (disconnected !== null || Date.now() > deadline) return false;
    await new Promise((resolve) => {
      wake = resolve;
      setTimeout(resolve, 100);
    });
  }
  return true;
}

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function reassembled(delivery) {
  const parts = delivery.filter((frame) => frame.type === 'chunk' && frame.file === 0).map((frame) => bytesOf(frame.data));
  const all = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    all.set(part, offset);
    offset += part.length;
  }
  return all;
}

async function converse() {
  const port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener((message) => {
    frames.push(message);
    wake();
  });
  port.onDisconnect.addListener(() => {
    disconnected = (chrome.runtime.lastError && chrome.runtime.lastError.message) || 'disconnected';
    wake();
  });
  const report = {};

  port.postMessage({type: 'hello', v: 1, extension: 'test'});
  await until(() => frames.some((frame) => frame.type === 'status'));
  report.status = frames.find((frame) => frame.type === 'status') || null;

  port.postMessage({
    type: 'pick', v: 1, id: 'deliver-1', origin: 'https://example.test', accept: '',
    multiple: false, nearbyText: [], clickedAt: Date.now(),
  });
  await until(() => ofId('deliver-1').some((frame) => ['end', 'error', 'cancel'].includes(frame.type)));
  const delivery = ofId('deliver-1');
  report.deliver = {types: delivery.map((frame) => frame.type)};
  const result = delivery.find((frame) => frame.type === 'result');
  if (result) {
    const bytes = await reassembled(delivery);
    report.deliver.files = result.files;
    report.deliver.size = bytes.length;
    report.deliver.sha256 = await sha256Hex(bytes);
  }

  port.postMessage({type: 'pick', v: 1, id: 'abortable-1', origin: 'https://example.test'});
  await until(() => ofId('abortable-1').length > 0);
  port.postMessage({type: 'abort', v: 1, id: 'abortable-1'});
  await sleep(1500);
  report.abort = {types: ofId('abortable-1').map((frame) => frame.type)};

  report.disconnected = disconnected;
  return report;
}

async function send(report) {
  const config = await (await fetch(chrome.runtime.getURL('config.json'))).json();
  await fetch(`http://127.0.0.1:${config.port}/report`, {method: 'POST', body: JSON.stringify(report)});
}

let pagePort = null;
const tabOfRequest = new Map();

function openPagePort() {
  if (pagePort) return pagePort;
  pagePort = chrome.runtime.connectNative(HOST);
  pagePort.onMessage.addListener((frame) => {
    const tab = tabOfRequest.get(frame.id);
    if (tab !== undefined) chrome.tabs.sendMessage(tab, frame);
  });
  pagePort.onDisconnect.addListener(() => {
    pagePort = null;
    for (const tab of new Set(tabOfRequest.values())) chrome.tabs.sendMessage(tab, {type: 'disconnected'});
    tabOfRequest.clear();
  });
  pagePort.postMessage({type: 'hello', v: 1, extension: 'test'});
  return pagePort;
}

// Registered at once, as a service worker must; what to do waits for the config.
const config = fetch(chrome.runtime.getURL('config.json')).then((response) => response.json());

chrome.runtime.onMessage.addListener((message, sender) => {
  config.then(({mode}) => {
    if (mode !== 'page') return;
    const port = openPagePort();
    if (message.type === 'pick' || message.type === 'abort') {
      if (message.type === 'pick') tabOfRequest.set(message.id, sender.tab.id);
      port.postMessage(message);
    }
  });
});

config.then(({mode}) => {
  if (mode !== 'page') converse().then(send, (error) => send({error: String(error)}));
});
