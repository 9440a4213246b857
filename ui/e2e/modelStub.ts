import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface Received {
  method: string;
  path: string;
  headers: IncomingMessage['headers'];
  body: unknown;
}

// A language-model service on loopback that speaks both the OpenAI and the Anthropic API:
// the model list, embeddings, chat completions and messages. It records what it receives;
// a test sets the answers.
export interface ModelStub {
  base: string;
  received: Received[];
  models: string[];
  // The text a chat completion or message answers, from the request's body.
  reply: (body: Record<string, unknown>) => string;
  // Embedding requests whose input contains this text are refused.
  refuseEmbedding: string | null;
  // Holds every chat answer back until the returned function is called, so a job that asks
  // the model stays in its running state for as long as a test needs.
  hold(): () => void;
  // The same for the model list's answers.
  holdModels(): () => void;
  of(path: string): Received[];
  close(): Promise<void>;
}

// Letters counted: texts that share words point the same way, so a search finds them.
export function letterVector(text: string): number[] {
  const v = new Array<number>(26).fill(0);
  for (const ch of text.toLowerCase()) {
    const i = ch.charCodeAt(0) - 97;
    if (i >= 0 && i < 26) v[i] += 1;
  }
  const norm = Math.hypot(...v) || 1;
  return v.map((x) => x / norm);
}

export function readBody(req: IncomingMessage): Promise<unknown> {
  return new Promise((done) => {
    const parts: Buffer[] = [];
    req.on('data', (c: Buffer) => parts.push(c));
    req.on('end', () => {
      const text = Buffer.concat(parts).toString('utf8');
      try {
        done(text === '' ? null : JSON.parse(text));
      } catch {
        done(text);
      }
    });
  });
}

// Answers wait while a test holds them; `hold` returns the release.
export function gate(): { wait: () => Promise<void>; hold: () => () => void } {
  let held: Promise<void> = Promise.resolve();
  return {
    wait: () => held,
    hold() {
      let release!: () => void;
      held = new Promise<void>((done) => (release = done));
      return () => {
        release();
        held = Promise.resolve();
      };
    },
  };
}

// Listens on a free loopback port; `close` also ends the connections still open.
export async function listen(
  server: Server,
): Promise<{ base: string; close: () => Promise<void> }> {
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

function json(res: ServerResponse, status: number, value: unknown): void {
  res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
}

export async function startModelStub(): Promise<ModelStub> {
  const held = gate();
  const heldModels = gate();
  const server = createServer(async (req, res) => {
    const path = (req.url ?? '').split('?')[0];
    const body = await readBody(req);
    stub.received.push({ method: req.method ?? '', path, headers: req.headers, body });
    const obj = (body ?? {}) as Record<string, unknown>;
    if (req.method === 'GET' && path === '/v1/models') {
      await heldModels.wait();
      json(res, 200, { object: 'list', data: stub.models.map((id) => ({ id, object: 'model' })) });
    } else if (path === '/v1/embeddings') {
      const input = (Array.isArray(obj.input) ? obj.input : [obj.input]).map(String);
      if (stub.refuseEmbedding !== null && input.some((t) => t.includes(stub.refuseEmbedding!))) {
        json(res, 400, { error: { message: 'This input was refused by the stub' } });
        return;
      }
      json(res, 200, {
        object: 'list',
        data: input.map((t, index) => ({ object: 'embedding', index, embedding: letterVector(t) })),
        model: obj.model,
      });
    } else if (path === '/v1/chat/completions') {
      await held.wait();
      json(res, 200, {
        id: 'chatcmpl-stub',
        object: 'chat.completion',
        choices: [
          {
            index: 0,
            message: { role: 'assistant', content: stub.reply(obj) },
            finish_reason: 'stop',
          },
        ],
        usage: { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 },
      });
    } else if (path === '/v1/messages') {
      await held.wait();
      json(res, 200, {
        id: 'msg-stub',
        type: 'message',
        role: 'assistant',
        content: [{ type: 'text', text: stub.reply(obj) }],
        stop_reason: 'end_turn',
        usage: { input_tokens: 1, output_tokens: 1 },
      });
    } else {
      json(res, 404, { error: { message: `no route ${path}` } });
    }
  });
  const { base, close } = await listen(server);
  const stub: ModelStub = {
    base,
    received: [],
    models: [],
    reply: () => 'ok',
    refuseEmbedding: null,
    hold: held.hold,
    holdModels: heldModels.hold,
    of: (path) => stub.received.filter((r) => r.path === path),
    close,
  };
  return stub;
}
